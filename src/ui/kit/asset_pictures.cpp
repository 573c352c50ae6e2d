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

namespace {

QString cacheKey(const QString &path) { return QStringLiteral("kelmo-asset:") + path; }

QImage readPicture(const QString &path) {
  // The format is the file's suffix, and only its reader is asked: left to guess, Qt loads every
  // image plugin (TIFF, MNG, JPEG, SVG and their libraries) to ask each whether it can read a PNG.
  QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}

}  // namespace

QPixmap assetPixmap(const QString &assetPath) {
  const QString path = assetResourcePath(assetPath);
  if (path.isEmpty()) return {};
  const QString key = cacheKey(path);
  QPixmap picture;
  if (QPixmapCache::find(key, &picture)) return picture;
  const QImage image = readPicture(path);
  if (image.isNull()) return {};
  picture = QPixmap::fromImage(image);
  QPixmapCache::insert(key, picture);
  return picture;
}

QPixmap assetPixmapFor(const QString &assetPath, QSizeF area, qreal pixelRatio) {
  const QString path = assetResourcePath(assetPath);
  if (path.isEmpty() || area.isEmpty() || pixelRatio <= 0) return assetPixmap(assetPath);
  const QString key = cacheKey(path) + QStringLiteral("@%1x%2x%3").arg(QString::number(area.width()), QString::number(area.height()), QString::number(pixelRatio));
  QPixmap picture;
  if (QPixmapCache::find(key, &picture)) return picture;
  // The whole picture only passes through: one that is already held is not read again.
  QPixmap whole;
  const bool held = QPixmapCache::find(cacheKey(path), &whole);
  const QImage image = held ? whole.toImage() : readPicture(path);
  if (image.isNull()) return {};
  const QSizeF fitted = QSizeF(image.size()).scaled(area * pixelRatio, Qt::KeepAspectRatio);
  if (fitted.width() >= image.width()) {
    // No larger than the area: the picture itself, kept as assetPixmap keeps it.
    if (!held) {
      whole = QPixmap::fromImage(image);
      QPixmapCache::insert(cacheKey(path), whole);
    }
    return whole;
  }
  // Drawn as drawPictureFitted draws the whole picture, so that it looks the same.
  QImage made(fitted.toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  made.fill(Qt::transparent);
  {
    QPainter painter(&made);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(made.rect()), image, QRectF(image.rect()));
  }
  made.setDevicePixelRatio(pixelRatio);
  picture = QPixmap::fromImage(std::move(made));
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

void AreaPicture::set(const QString &assetPath, QSizeF area, qreal pixelRatio) {
  _assetPath = assetPath;
  _area = area;
  _pixelRatio = pixelRatio;
  _pixmap = assetPixmapFor(assetPath, area, pixelRatio);
}

void AreaPicture::draw(QPainter &painter, const QRectF &area) {
  const qreal pixelRatio = painter.device()->devicePixelRatioF();
  if (area.size() != _area || pixelRatio != _pixelRatio) set(_assetPath, area.size(), pixelRatio);
  drawPictureFitted(painter, area, _pixmap);
}
