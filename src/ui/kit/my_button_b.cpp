#include "ui/kit/my_button_b.h"

#include "ui/kit/asset_pictures.h"
#include "ui/kit/palette.h"

#include <QPainter>

namespace {

bool drawnSmall(const QString &imagePath) {
  return imagePath == QLatin1String("assets/sort.webp") || imagePath == QLatin1String("assets/update.webp");
}

}  // namespace

MyButtonB::MyButtonB(const QString &imagePath, const QString &accessibleName, int size, QWidget *parent)
    : KitButton(parent), _size(size) {
  setFaceColor(Palette::face);
  setFrameSpacing(kFrameSpacing);
  setFixedSize(size, size);
  setAccessibleName(accessibleName);
  setImagePath(imagePath);
}

void MyButtonB::setImagePath(const QString &imagePath) {
  _imagePath = imagePath;
  if (imagePath == kQrPath) {
    // The symbol never changes: encode it once per button, not on every frame.
    if (!_qrCode) _qrCode = QrCode::encode(kQrText, QrCode::Correction::low);
    _picture = QPixmap();
  } else {
    _qrCode.reset();
    _picture = assetPixmap(imagePath);
  }
  update();
}

void MyButtonB::paintContent(QPainter &painter) {
  const QRectF area(rect());
  if (_qrCode) {
    _qrCode->paint(painter, area, kQrQuietZone, Palette::qrModule);
    return;
  }
  const qreal inset = drawnSmall(_imagePath) ? kSmallPictureInset : 0;
  drawPictureFitted(painter, area.adjusted(inset, inset, -inset, -inset), _picture);
}
