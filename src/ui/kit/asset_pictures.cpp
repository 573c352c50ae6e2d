#include "ui/kit/asset_pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>

QString assetResourcePath(const QString &assetPath) {
  if (assetPath.isEmpty() || assetPath.startsWith(QLatin1Char(':')) || QDir::isAbsolutePath(assetPath)) {
    return assetPath;
  }
  return QStringLiteral(":/") + assetPath;
}

QPixmap assetPixmap(const QString &assetPath) {
  const QString path = assetResourcePath(assetPath);
  if (path.isEmpty()) return {};
  const QString key = QStringLiteral("kelmo-asset:") + path;
  QPixmap picture;
  if (QPixmapCache::find(key, &picture)) return picture;
  // The format is the file's suffix, and only its reader is asked: left to guess, Qt loads every
  // image plugin (TIFF, MNG, JPEG, SVG and their libraries) to ask each whether it can read a PNG.
  QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
  reader.setAutoDetectImageFormat(false);
  const QImage image = reader.read();
  if (image.isNull()) return {};
  picture = QPixmap::fromImage(image);
  QPixmapCache::insert(key, picture);
  return picture;
}

void drawPictureFitted(QPainter &painter, const QRectF &target, const QPixmap &picture) {
  if (picture.isNull() || target.isEmpty()) return;
  QSizeF size = picture.deviceIndependentSize();
  size.scale(target.size(), Qt::KeepAspectRatio);
  QRectF placed(QPointF(), size);
  placed.moveCenter(target.center());
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawPixmap(placed, picture, QRectF(picture.rect()));
  painter.restore();
}
