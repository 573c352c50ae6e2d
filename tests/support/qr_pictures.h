#pragma once

#include "ui/kit/qr_code.h"

#include <QImage>
#include <QPainter>
#include <QStringList>

// A picture of QR codes made with the program's own encoder: one code per text, side by side, each
// with its quiet zone, `module` pixels per module, on a white ground (or a transparent one).
inline QImage qrPicture(const QStringList &texts, int module = 4, bool transparent = false) {
  QList<QrCode> codes;
  int width = 0;
  int height = 0;
  for (const QString &text : texts) {
    const std::optional<QrCode> code = QrCode::encode(text.toUtf8());
    if (!code) return {};
    const int side = (code->size() + 8) * module;
    width += side;
    height = std::max(height, side);
    codes << *code;
  }
  QImage picture(std::max(width, 64), std::max(height, 64), QImage::Format_ARGB32);
  picture.fill(transparent ? Qt::transparent : Qt::white);
  QPainter painter(&picture);
  int left = 0;
  for (const QrCode &code : codes) {
    const int side = (code.size() + 8) * module;
    code.paint(painter, QRectF(left, 0, side, side), 4 * module, Qt::black);
    left += side;
  }
  return picture;
}
