/*
 * Turns a picture into the text of the one QR code it holds, for the key editor's paste and drop.
 * The file and device entry points read the size from the header and refuse an oversized picture
 * before decoding it, then pass the decoded image on. The image overload flattens it to one grey
 * byte per pixel and calls a decoder function looked up through ModuleLoader on each reading. The
 * decoder's count of codes picks the outcome, and every failure becomes an outcome with a log line
 * rather than an exception.
 */
#include "ui/screens/key_editor/qr_picture.h"

#include "base/module_loader.h"
#include "base/qr_decoder.h"

#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcQrPicture, "kelmo.qrpicture")

namespace {

// An invalid size, such as a reader that cannot tell it from the header, passes, so the full read
// decides; the product is taken in 64 bits because 50,000 × 50,000 would overflow an int.
bool tooLarge(QSize size, qint64 maximumPixels) {
  return size.isValid() && qint64(size.width()) * size.height() > maximumPixels;
}

// One byte of grey per pixel, as the decoder reads it, over a white ground.
QByteArray greyOverWhite(const QImage &picture) {
  // 32-bit pictures (what most decoders give) are read as they are, without a copy.
  const bool direct = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32;
  // Other formats are converted because the loop reads each scan line as QRgb values; the width
  // and height stay those of the original.
  const QImage argb = direct ? picture : picture.convertToFormat(QImage::Format_ARGB32);
  const int width = argb.width();
  QByteArray grey(qsizetype(width) * argb.height(), Qt::Uninitialized);
  char *out = grey.data();
  for (int y = 0; y < argb.height(); ++y) {
    const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      // Transparency is blended toward white: a black pixel (grey 0) at alpha 128 gives (0·128 +
      // 255·127)/255 = 127, and a fully transparent one gives 255, so a dark code over a
      // transparent ground stays dark on light.
      const int alpha = qAlpha(line[x]);
      *out++ = char((qGray(line[x]) * alpha + 255 * (255 - alpha)) / 255);
    }
  }
  return grey;
}

}  // namespace

QrPictureReading readQrPicture(const QImage &picture, qint64 maximumPixels) {
  using Outcome = QrPictureReading::Outcome;
  if (picture.isNull()) return {Outcome::unreadable, {}};
  if (tooLarge(picture.size(), maximumPixels)) return {Outcome::tooLarge, {}};
  const QByteArray grey = greyOverWhite(picture);

  const auto decode = ModuleLoader::function<QrDecoderFunction>(QString::fromLatin1(kQrDecoderModule), kQrDecoderFunction);
  if (!decode.ok()) {
    qCWarning(lcQrPicture).noquote() << decode.error().text();
    return {Outcome::unreadable, {}};
  }
  QByteArray text;
  // The buffer is width bytes per row with no padding, row after row, which is why the original
  // width and height are passed with it; a negative count means the decoder failed.
  const int found = (*decode.value())(reinterpret_cast<const unsigned char *>(grey.constData()), picture.width(),
                                      picture.height(), &text);
  if (found < 0) {
    qCDebug(lcQrPicture) << "the QR decoder failed on a picture of" << picture.size();
    return {Outcome::unreadable, {}};
  }
  if (found == 0) return {Outcome::none, {}};
  if (found > 1) return {Outcome::several, {}};
  return {Outcome::text, QString::fromUtf8(text)};
}

QrPictureReading readQrPicture(QIODevice &encoded, qint64 maximumPixels) {
  QImageReader reader(&encoded);
  if (tooLarge(reader.size(), maximumPixels)) return {QrPictureReading::Outcome::tooLarge, {}};
  const QImage picture = reader.read();
  if (picture.isNull()) {
    qCDebug(lcQrPicture).noquote() << "a picture could not be read:" << reader.errorString();
    return {QrPictureReading::Outcome::unreadable, {}};
  }
  return readQrPicture(picture, maximumPixels);
}

QrPictureReading readQrPictureFile(const QString &path, qint64 maximumPixels) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    qCDebug(lcQrPicture).noquote() << "a dropped file could not be opened:" << file.errorString();
    return {QrPictureReading::Outcome::unreadable, {}};
  }
  return readQrPicture(file, maximumPixels);
}
