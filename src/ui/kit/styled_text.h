#pragma once

#include "ui/kit/text_styles.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

// Gives a text widget the font and colour of `style`, in every colour group: a dialog under another
// one is disabled, and its texts keep their colour under the barrier.
inline void applyTextStyle(QWidget &widget, const TextStyle &style) {
  widget.setFont(style.font);
  QPalette palette = widget.palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::WindowText, style.color);
    palette.setColor(group, QPalette::Text, style.color);
  }
  widget.setPalette(palette);
}

// Shows `text` in `label` with the line height `style` asks for (a multiple of its font size, which
// a plain-text label cannot keep); without one, as plain text.
inline void setStyledText(QLabel &label, const QString &text, const TextStyle &style) {
  if (style.lineHeight <= 0) {
    label.setTextFormat(Qt::PlainText);
    label.setText(text);
    return;
  }
  label.setTextFormat(Qt::RichText);
  QString body = text.toHtmlEscaped();
  body.replace(QLatin1Char('\n'), QLatin1String("<br>"));
  label.setText(QStringLiteral("<div style=\"line-height:%1px; -qt-line-height-type:fixed\">%2</div>")
                    .arg(QString::number(style.lineSpacing()), body));
}
