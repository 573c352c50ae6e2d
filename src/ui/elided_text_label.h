#pragma once

#include "ui/kit/text_styles.h"

#include <QLabel>

// A one-line label in a text style that cuts its text with an ellipsis when its place is too
// narrow. Its text (and so what assistive technology reads) stays whole.
class ElidedTextLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedTextLabel(const TextStyle &style, QWidget *parent = nullptr);

  void setStyle(const TextStyle &style);

  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;
};

// Gives `label` the font and colour of `style`.
void setTextStyle(QWidget &label, const TextStyle &style);
