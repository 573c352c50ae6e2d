#include "ui/kit/qr_code_view.h"

#include "ui/kit/palette.h"

#include <QPainter>

QrCodeView::QrCodeView(const QByteArray &utf8, int side, QWidget *parent)
    : QWidget(parent), _data(utf8), _code(QrCode::encode(utf8)) {
  setFixedSize(side, side);
}

void QrCodeView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::white);
  if (_code) _code->paint(painter, QRectF(rect()), kQuietZone, Palette::qrModule);
}
