#pragma once

#include <QImage>
#include <QString>

// Writes `image` by the file's suffix (.png or .webp). A WebP `quality` of 100 is lossless, which
// pixel art needs; below that it is lossy, which suits the flags. Returns an error text, empty when
// the file was written (and, for lossless output, read back identical).
QString writeImage(const QImage &image, const QString &path, int quality);
