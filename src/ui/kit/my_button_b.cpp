/*
 * Implements the square picture button. setFace either encodes the QR symbol of kQrText once and
 * keeps it, or loads the face's picture at the inset area's size and the device pixel ratio.
 * paintContent draws whichever of the two is set.
 */
#include "ui/kit/my_button_b.h"

#include "ui/kit/asset_pictures.h"
#include "ui/kit/palette.h"

#include <QPainter>

MyButtonB::MyButtonB(const Face &face, const QString &accessibleName, int size, QWidget *parent)
    : KitButton(parent), _size(size), _face(face) {
  setFaceColor(Palette::face);
  setFrameSpacing(kFrameSpacing);
  setFixedSize(size, size);
  setAccessibleName(accessibleName);
  setFace(face);
}

void MyButtonB::setFace(const Face &face) {
  _face = face;
  if (face.qr) {
    // The symbol never changes: encode it once per button, not on every frame.
    if (!_qrCode) _qrCode = QrCode::encode(kQrText, QrCode::Correction::low);
    // Clears the picture so that only the QR code is painted.
    _picture = AreaPicture();
  } else {
    _qrCode.reset();
    _picture.set(face.picture, pictureArea().size(), devicePixelRatioF());
  }
  update();
}

void MyButtonB::paintContent(QPainter &painter) {
  const QRectF area(rect());
  if (_qrCode) {
    // The QR code fills the whole button with its own quiet zone; the face's inset is not used.
    _qrCode->paint(painter, area, kQrQuietZone, Palette::qrModule);
    return;
  }
  _picture.draw(painter, pictureArea());
}

QRectF MyButtonB::pictureArea() const {
  const qreal inset = _face.inset;
  return QRectF(rect()).adjusted(inset, inset, -inset, -inset);
}
