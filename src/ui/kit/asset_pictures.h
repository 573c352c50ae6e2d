#pragma once

#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// Pictures are named by their asset path ("assets/sort.webp") and compiled into the resources
// under the same path (":/assets/sort.webp"). A resource path or an absolute file path is taken
// as it is.
QString assetResourcePath(const QString &assetPath);

// The picture at an asset path, read once and then served from the pixmap cache; a null pixmap
// when the path is empty or the picture cannot be read.
QPixmap assetPixmap(const QString &assetPath);

// The same picture made for an area of `area` (logical size) on a screen of `pixelRatio`: no more
// pixels than the area has, so that a large picture shown small does not keep all of its own. Drawn
// into that area with drawPictureFitted it gives the pixels the whole picture gives. A picture no
// larger than the area is the picture itself.
QPixmap assetPixmapFor(const QString &assetPath, QSizeF area, qreal pixelRatio);

// Draws `picture` as large as fits `target` without distortion, centred in it.
void drawPictureFitted(QPainter &painter, const QRectF &target, const QPixmap &picture);

// An asset picture a widget draws into one area: made for that area and the screen's pixel ratio
// (assetPixmapFor), and made again when it is drawn into another size or on another screen.
class AreaPicture {
 public:
  // Null when `assetPath` is empty or its picture cannot be read.
  void set(const QString &assetPath, QSizeF area, qreal pixelRatio);
  bool isNull() const { return _pixmap.isNull(); }
  void draw(QPainter &painter, const QRectF &area);

 private:
  QString _assetPath;
  QPixmap _pixmap;
  QSizeF _area;
  qreal _pixelRatio = 1;
};
