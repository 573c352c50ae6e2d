#include "ui/elided_text_label.h"

#include <QPainter>

void setTextStyle(QWidget &label, const TextStyle &style) {
  label.setFont(style.font);
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, style.color);
  palette.setColor(QPalette::Text, style.color);
  label.setPalette(palette);
}

ElidedTextLabel::ElidedTextLabel(const TextStyle &style, QWidget *parent) : QLabel(parent) {
  setStyle(style);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setTextFormat(Qt::PlainText);
}

void ElidedTextLabel::setStyle(const TextStyle &style) { setTextStyle(*this, style); }

QSize ElidedTextLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void ElidedTextLabel::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(palette().color(QPalette::WindowText));
  const QRect area = contentsRect();
  painter.drawText(area, int(alignment()) | Qt::TextSingleLine,
                   fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}
