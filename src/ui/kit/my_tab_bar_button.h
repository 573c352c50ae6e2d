#pragma once

#include "ui/kit/asset_pictures.h"
#include "ui/kit/kit_button.h"

#include <QString>

// One of the two tab buttons of the main page's bottom bar: a picture and a caption, centred. The
// chosen one (checked) lies sunken on a checkerboard; the others are raised and show the dotted
// frame while they have the focus (the pointer over them gives it). The press, drag and key rules are the
// kit's; a key that selects the tab leaves the focus where it is.
class MyTabBarButton : public KitButton {
  Q_OBJECT
 public:
  static constexpr int kHeight = 40;
  static constexpr QSize kMinimumSize{88, 36};
  static constexpr int kPictureSide = 28;
  static constexpr int kPictureGap = 8;
  static constexpr qreal kFrameSpacing = 12;

  MyTabBarButton(int tabIndex, const QString &imagePath, QWidget *parent = nullptr);

  int tabIndex() const { return _tabIndex; }
  QString caption() const { return _caption; }
  void setCaption(const QString &caption);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return kMinimumSize; }

 protected:
  void paintContent(QPainter &painter) override;

 private:
  int _tabIndex;
  AreaPicture _picture;
  QString _caption;
};
