#pragma once

#include "ui/kit/kit_button.h"

#include <QPixmap>

// The key editor's paste button: the paste picture and the word "paste" (the same in every
// language) on a raised grey face, beside the key field while it is empty.
class PasteButton : public KitButton {
  Q_OBJECT
 public:
  static constexpr int kHeight = 48;
  static constexpr int kPictureSide = 24;
  static constexpr int kGap = 6;
  static constexpr int kPadding = 10;
  static constexpr qreal kFrameSpacing = 10;
  static inline const QString kPicture = QStringLiteral("assets/paste.webp");
  static inline const QString kCaption = QStringLiteral("paste");

  explicit PasteButton(QWidget *parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintContent(QPainter &painter) override;

 private:
  QPixmap _picture;
};
