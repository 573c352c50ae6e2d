#pragma once

#include "ui/kit/kit_button.h"

#include <QString>

// A bar across its panel that picks one order of a list: a black border around a face that is
// green while the order is the chosen one and grey otherwise, shaded along its inner right and
// bottom edges, with the caption in the middle. It has no pressed look.
class MySortButton : public KitButton {
  Q_OBJECT
 public:
  static constexpr int kHeight = 56;
  static constexpr qreal kBorder = 2.5;
  static constexpr qreal kShade = 2.5;
  static constexpr qreal kFrameSpacing = 12;

  // `isChecked` marks the order chosen now.
  MySortButton(const QString &caption, bool isChecked, QWidget *parent = nullptr);

  QString caption() const { return text(); }
  void setCaption(const QString &caption);

  QSize sizeHint() const override;

 protected:
  void paintContent(QPainter &painter) override;
};
