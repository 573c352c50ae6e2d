#include "ui/kit/my_button_e.h"

#include "ui/kit/asset_pictures.h"
#include "ui/kit/palette.h"

#include <QPainter>

MyButtonE::MyButtonE(const QString &accessibleName, QWidget *parent, const QString &imagePath)
    : KitButton(parent), _imagePath(imagePath), _picture(assetPixmap(imagePath)) {
  setFaceColor(Palette::face);
  setFrameSpacing(kFrameSpacing);
  setFixedSize(kSide, kSide);
  setAccessibleName(accessibleName);
}

void MyButtonE::paintContent(QPainter &painter) {
  drawPictureFitted(painter, QRectF(rect()).adjusted(kPictureInset, kPictureInset, -kPictureInset, -kPictureInset),
                    _picture);
}
