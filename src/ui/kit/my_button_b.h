#pragma once

#include "ui/kit/asset_pictures.h"
#include "ui/kit/kit_button.h"
#include "ui/kit/qr_code.h"

#include <QString>

#include <optional>

// The square picture button (40 × 40 unless told otherwise): a picture, or the QR code of the word
// "kelmo".
class MyButtonB : public KitButton {
  Q_OBJECT
 public:
  static constexpr int kDefaultSize = 40;
  static constexpr qreal kFrameSpacing = 10;
  static constexpr qreal kQrQuietZone = 10;
  // A picture drawn smaller (sort, refresh) lies this far from each edge.
  static constexpr qreal kSmallPictureInset = 12;
  static inline const QByteArray kQrText = QByteArrayLiteral("kelmo");

  // What the face shows: a picture `inset` from each edge, or the QR symbol.
  struct Face {
    Face(const QString &picture, qreal inset = 0) : picture(picture), inset(inset) {}
    static Face qrSymbol() {
      Face face{QString()};
      face.qr = true;
      return face;
    }
    QString picture;
    qreal inset = 0;
    bool qr = false;
  };

  // `accessibleName` names what the button does ("Sort", "QR code"), the picture cannot.
  MyButtonB(const Face &face, const QString &accessibleName, int size = kDefaultSize, QWidget *parent = nullptr);

  QString imagePath() const { return _face.picture; }
  void setFace(const Face &face);
  // The symbol shown by a QR face.
  const std::optional<QrCode> &qrCode() const { return _qrCode; }

  QSize sizeHint() const override { return {_size, _size}; }

 protected:
  void paintContent(QPainter &painter) override;

 private:
  QRectF pictureArea() const;

  int _size;
  Face _face;
  AreaPicture _picture;
  std::optional<QrCode> _qrCode;
};
