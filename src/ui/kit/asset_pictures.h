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

// Draws `picture` as large as fits `target` without distortion, centred in it.
void drawPictureFitted(QPainter &painter, const QRectF &target, const QPixmap &picture);
