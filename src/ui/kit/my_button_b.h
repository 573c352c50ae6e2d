#pragma once

#include "ui/kit/kit_button.h"
#include "ui/kit/qr_code.h"

#include <QPixmap>
#include <QString>

#include <optional>

// The square picture button (40 × 40 unless told otherwise). The picture path "qr" shows the QR
// code of the word "kelmo" instead of a picture.
class MyButtonB : public KitButton {
  Q_OBJECT
 public:
  static constexpr int kDefaultSize = 40;
  static constexpr qreal kFrameSpacing = 10;
  static constexpr qreal kQrQuietZone = 10;
  // The sort and refresh pictures are drawn smaller, this far from each edge.
  static constexpr qreal kSmallPictureInset = 12;
  static inline const QString kQrPath = QStringLiteral("qr");
  static inline const QByteArray kQrText = QByteArrayLiteral("kelmo");

  // `accessibleName` names what the button does ("Sort", "QR code"), the picture cannot.
  MyButtonB(const QString &imagePath, const QString &accessibleName, int size = kDefaultSize,
            QWidget *parent = nullptr);

  QString imagePath() const { return _imagePath; }
  void setImagePath(const QString &imagePath);
  // The symbol shown when the path is "qr".
  const std::optional<QrCode> &qrCode() const { return _qrCode; }

  QSize sizeHint() const override { return {_size, _size}; }

 protected:
  void paintContent(QPainter &painter) override;

 private:
  int _size;
  QString _imagePath;
  QPixmap _picture;
  std::optional<QrCode> _qrCode;
};
