#pragma once

#include "ui/kit/kit_button.h"

#include <QPixmap>
#include <QString>

// A tile in the style of a desktop shortcut: a 45 × 45 picture with the small anchor over its
// bottom-left corner and a white caption under it, 30 units of margin all round. No face, no
// bevel, no pressed look; the dotted frame runs along its edges under the content while it has
// the focus, and a key that activates it leaves it the focus.
class MyLabel : public KitButton {
  Q_OBJECT
 public:
  static constexpr int kMargin = 30;
  static constexpr int kPictureSide = 45;
  static constexpr int kAnchorWidth = 12;
  static constexpr int kCaptionGap = 10;
  static constexpr qreal kFrameSpacing = 0;
  static inline const QString kAnchorPicture = QStringLiteral("assets/anchor.webp");

  MyLabel(const QString &imagePath, const QString &caption, QWidget *parent = nullptr);

  QString caption() const { return _caption; }
  void setCaption(const QString &caption);
  QString imagePath() const { return _imagePath; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintContent(QPainter &painter) override;

 private:
  QSize captionSize() const;

  QString _imagePath;
  QString _caption;
  QPixmap _picture;
  QPixmap _anchor;
};
