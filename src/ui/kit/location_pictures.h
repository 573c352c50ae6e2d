#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The pictures of the location picker, drawn as vectors so they stay sharp at any scale.

// The four-bar signal picture, square, as wide as `box` and centred in it: bars 1 to `activeBars`
// (shortest first) in `active`, the others in `inactive`.
void paintPingBars(QPainter &painter, const QRectF &box, int activeBars, const QColor &active, const QColor &inactive);
// The picture of an entry that did not answer: the bars in grey, crossed out in their lower right.
void paintNoAnswerBars(QPainter &painter, const QRectF &box);
// The pixel-art magnifying glass of the search field, square, fitted into `box`.
void paintMagnifyingGlass(QPainter &painter, const QRectF &box, const QColor &color);
