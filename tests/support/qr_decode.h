#pragma once

#include <QImage>
#include <QPainter>
#include <QStringList>

#include <zbar.h>

// Reads every QR symbol in a picture with a real decoder (zbar). Transparent parts count as white.
inline QStringList decodeQrCodes(const QImage &picture) {
  QImage flat(picture.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  {
    QPainter painter(&flat);
    QImage plain = picture;
    plain.setDevicePixelRatio(1);
    painter.drawImage(0, 0, plain);
  }
  const QImage gray = flat.convertToFormat(QImage::Format_Grayscale8);
  QByteArray pixels;
  pixels.reserve(gray.width() * gray.height());
  for (int y = 0; y < gray.height(); ++y) {
    pixels.append(reinterpret_cast<const char *>(gray.constScanLine(y)), gray.width());
  }

  // In C++ the header puts its C interface in namespace zbar.
  using namespace zbar;
  zbar_image_scanner_t *scanner = zbar_image_scanner_create();
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
  zbar_image_t *image = zbar_image_create();
  zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(image, gray.width(), gray.height());
  zbar_image_set_data(image, pixels.constData(), pixels.size(), nullptr);
  QStringList texts;
  if (zbar_scan_image(scanner, image) > 0) {
    for (const zbar_symbol_t *symbol = zbar_image_first_symbol(image); symbol; symbol = zbar_symbol_next(symbol)) {
      texts << QString::fromUtf8(zbar_symbol_get_data(symbol), zbar_symbol_get_data_length(symbol));
    }
  }
  zbar_image_destroy(image);
  zbar_image_scanner_destroy(scanner);
  return texts;
}
