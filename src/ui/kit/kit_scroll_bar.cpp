/*
 * Draws only the thumb of a QScrollBar and fixes the bar's thickness in sizeHint. The thumb
 * rectangle comes from the current style, so clicks and drags still land where the style expects.
 */
#include "ui/kit/kit_scroll_bar.h"

#include "ui/kit/palette.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

KitScrollBar::KitScrollBar(Qt::Orientation orientation, QWidget *parent) : QScrollBar(orientation, parent) {
  // Neither opaque nor background-filled, so whatever is behind shows through everywhere except
  // the thumb.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setAutoFillBackground(false);
}

QRect KitScrollBar::thumbRect() const {
  // With no range, such as minimum 0 and maximum 0, the rect is empty and paintEvent draws
  // nothing.
  if (maximum() <= minimum()) return {};
  QStyleOptionSlider option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

QSize KitScrollBar::sizeHint() const {
  const QSize platform = QScrollBar::sizeHint();
  return orientation() == Qt::Vertical ? QSize(kThickness, platform.height()) : QSize(platform.width(), kThickness);
}

void KitScrollBar::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  if (const QRect thumb = thumbRect(); !thumb.isEmpty()) painter.fillRect(thumb, Palette::scrollThumb);
}

void useKitScrollBar(QAbstractScrollArea &area) { area.setVerticalScrollBar(new KitScrollBar(Qt::Vertical)); }
