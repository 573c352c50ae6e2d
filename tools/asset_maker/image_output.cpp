#include "image_output.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

QString writeImage(const QImage &image, const QString &path, int quality) {
  const QFileInfo info(path);
  const QByteArray format = info.suffix().toLower().toLatin1();
  if (format != "png" && format != "webp") return QStringLiteral("%1: only .png and .webp are written").arg(path);
  QDir().mkpath(info.absolutePath());
  QImageWriter writer(path, format);
  if (format == "webp") writer.setQuality(quality);
  // PNG is lossless at any level; its writer takes the level from the quality (0: the smallest
  // file) and reads setCompression() as a level of its own, where 9 stored the pixels uncompressed.
  if (format == "png") writer.setQuality(0);
  if (!writer.write(image)) return QStringLiteral("%1: %2").arg(path, writer.errorString());
  if (format == "png" || quality >= 100) {
    // Pixel art must come back exactly as drawn: a lossy encoder would smear the edges.
    QImageReader reader(path);
    const QImage back = reader.read().convertToFormat(QImage::Format_ARGB32);
    const QImage drawn = image.convertToFormat(QImage::Format_ARGB32);
    if (back.size() != drawn.size()) return QStringLiteral("%1: read back at another size").arg(path);
    for (int y = 0; y < drawn.height(); ++y) {
      for (int x = 0; x < drawn.width(); ++x) {
        const QRgb a = drawn.pixel(x, y), b = back.pixel(x, y);
        // Fully transparent pixels may lose their colour; nothing else may change.
        if (qAlpha(a) == 0 && qAlpha(b) == 0) continue;
        if (a != b) return QStringLiteral("%1: not lossless at (%2, %3)").arg(path).arg(x).arg(y);
      }
    }
  }
  return {};
}
