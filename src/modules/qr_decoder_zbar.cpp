// The module that reads QR codes: decodes a grey picture for readQrPicture, which loads it at the
// first picture read.
#include "base/qr_decoder.h"

#include <QtGlobal>

#include <zbar.h>

#include <memory>

extern "C" Q_DECL_EXPORT int kelmoDecodeQrCodes(const unsigned char *grey, int width, int height,
                                                QByteArray *firstText) {
  // In C++ the header puts its C interface in namespace zbar.
  using namespace zbar;
  const std::unique_ptr<zbar_image_scanner_t, void (*)(zbar_image_scanner_t *)> scanner(
      zbar_image_scanner_create(), zbar_image_scanner_destroy);
  zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_image_scanner_set_config(scanner.get(), ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
  const std::unique_ptr<zbar_image_t, void (*)(zbar_image_t *)> image(zbar_image_create(), zbar_image_destroy);
  zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(image.get(), unsigned(width), unsigned(height));
  zbar_image_set_data(image.get(), grey, unsigned(qint64(width) * height), nullptr);
  const int found = zbar_scan_image(scanner.get(), image.get());
  if (found > 0) {
    const zbar_symbol_t *symbol = zbar_image_first_symbol(image.get());
    *firstText = QByteArray(zbar_symbol_get_data(symbol), qsizetype(zbar_symbol_get_data_length(symbol)));
  }
  return found;
}
