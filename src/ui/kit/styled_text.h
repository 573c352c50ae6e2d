#pragma once

#include "ui/kit/text_styles.h"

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
