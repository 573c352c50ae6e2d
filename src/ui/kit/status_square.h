#pragma once

#include "ui/kit/palette.h"

#include <QColor>
#include <QWidget>

// A small square in one colour that tells a state at a glance (the key card's connection status).
// Assistive technology sees an indicator named by what the colour means; a new meaning is
// announced as a change of name.
class StatusSquare : public QWidget {
  Q_OBJECT
  Q_CLASSINFO("accessibleRole", "Indicator")
 public:
  explicit StatusSquare(int side, QWidget *parent = nullptr);

  QColor color() const { return _color; }
  // The colour and what it means.
  void setStatus(const QColor &color, const QString &meaning);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QColor _color = Palette::statusDisconnected;
};
