#pragma once

#include "ui/kit/qr_code.h"

#include <QByteArray>
#include <QWidget>

#include <optional>

// A QR symbol shown as a square `side` units wide: black modules on white, with a quiet zone round
// them so that a phone camera finds the symbol on any ground.
class QrCodeView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDefaultSide = 256;
  static constexpr qreal kQuietZone = 12;

  explicit QrCodeView(const QByteArray &utf8, int side = kDefaultSide, QWidget *parent = nullptr);

  QByteArray data() const { return _data; }
  // None when the data does not fit a symbol.
  const std::optional<QrCode> &code() const { return _code; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QByteArray _data;
  std::optional<QrCode> _code;
};
