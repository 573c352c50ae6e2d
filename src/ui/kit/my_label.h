#pragma once

#include "ui/kit/kit_button.h"

#include <QPixmap>
#include <QString>

// A tile in the style of a desktop shortcut: a 45 × 45 picture with the small anchor over its
// bottom-left corner and a white caption under it, 30 units of margin all round. No face, no
// bevel, no pressed look; the dotted frame runs along its edges under the content while it has
// the focus, and a key that activates it leaves it the focus.
//
// Its natural size holds the caption on its own lines; narrower, the caption wraps at blanks within
// the margins, and a word wider than that takes what it needs of the margins. The tile is never
// narrower than its widest word and grows as tall as its wrapped caption (height for width).
class MyLabel : public KitButton {
  Q_OBJECT
 public:
  static constexpr int kMargin = 30;
  static constexpr int kPictureSide = 45;
  static constexpr int kAnchorWidth = 12;
  static constexpr int kCaptionGap = 10;
  // The least space a caption keeps from the tile's sides when a long word eats into the margins.
  static constexpr int kCaptionEdge = 2;
  static constexpr qreal kFrameSpacing = 0;
  static inline const QString kAnchorPicture = QStringLiteral("assets/anchor.webp");

  MyLabel(const QString &imagePath, const QString &caption, QWidget *parent = nullptr);

  QString caption() const { return _caption; }
  void setCaption(const QString &caption);
  QString imagePath() const { return _imagePath; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  // Where the caption is drawn in a tile of the current size, its lines as they are laid out.
  QRect captionRect() const;

 protected:
  void paintContent(QPainter &painter) override;

 private:
  // The caption's lines in a tile `width` wide: their size, wrapped where they must be.
  QSize captionSize(int width) const;
  // How wide the caption may be in a tile `width` wide.
  int captionWidth(int width) const;
  // The widest run of the caption that cannot be wrapped.
  int widestWord() const;

  QString _imagePath;
  QString _caption;
  QPixmap _picture;
  QPixmap _anchor;
};
