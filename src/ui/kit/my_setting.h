#pragma once

#include "ui/kit/kit_button.h"

#include <QPixmap>
#include <QString>

#include <functional>

// One radio-style row of the settings screen: the radio picture, then the label in a strip 42 high.
// A click anywhere on the row, or an activation key while it has the focus, runs the action; the
// pointer entering gives the row the focus and leaving takes it away, and the dotted frame round
// the label strip shows it. No pressed look, no highlight colour. The row keeps the focus after a
// key has activated it, so the keyboard user stays where they were.
class MySetting : public KitButton {
  Q_OBJECT
 public:
  static constexpr int kVerticalPadding = 8;
  static constexpr int kHorizontalPadding = 14;
  static constexpr int kRadioWidth = 14;
  static constexpr int kRadioGap = 10;
  static constexpr int kStripHeight = 42;
  static constexpr int kLabelIndent = 10;
  static constexpr qreal kFrameSpacing = 0;
  static inline const QString kRadioPicture = QStringLiteral("assets/radioButton.png");
  static inline const QString kRadioActivePicture = QStringLiteral("assets/radioButtonActive.png");

  // `isChecked` marks the row as the choice made.
  MySetting(const QString &label, bool isChecked, std::function<void()> onTap, QWidget *parent = nullptr);

  QString label() const { return _label; }
  void setLabel(const QString &label);

  // Where the label strip lies in the row.
  QRect stripRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintContent(QPainter &painter) override;
  QRectF focusFrameRect() const override { return stripRect(); }

 private:
  QString _label;
  QPixmap _radio;
  QPixmap _radioActive;
};
