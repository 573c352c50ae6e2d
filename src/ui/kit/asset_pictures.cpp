#include "ui/kit/asset_pictures.h"

#include <QDir>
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
  if (!picture.load(path)) return {};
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
