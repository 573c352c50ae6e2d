#pragma once

#include <QLabel>

// A one-line label that cuts its text with an ellipsis when the text does not fit. The whole text
// stays its text (and so what assistive technology reads).
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(const QString &text = QString(), QWidget *parent = nullptr);

  // The text as it is drawn now.
  QString shownText() const;

  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;
};
