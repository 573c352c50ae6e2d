#include "ui/kit/qr_code.h"

#include <QPainter>
#include <QtDebug>

#include <qrcodegen.hpp>

#include <algorithm>
#include <stdexcept>

std::optional<QrCode> QrCode::encode(const QByteArray &utf8, Correction correction) {
  using qrcodegen::QrSegment;
  static constexpr qrcodegen::QrCode::Ecc kLevels[] = {qrcodegen::QrCode::Ecc::LOW, qrcodegen::QrCode::Ecc::MEDIUM,
                                                       qrcodegen::QrCode::Ecc::QUARTILE, qrcodegen::QrCode::Ecc::HIGH};
  try {
    const std::vector<QrSegment> segments = QrSegment::makeSegments(utf8.constData());
    const qrcodegen::QrCode symbol = qrcodegen::QrCode::encodeSegments(
        segments, kLevels[static_cast<int>(correction)], qrcodegen::QrCode::MIN_VERSION, qrcodegen::QrCode::MAX_VERSION,
        /*mask=*/-1, /*boostEcl=*/false);
    QrCode code;
    code._version = symbol.getVersion();
    code._size = symbol.getSize();
    code._dark.resize(static_cast<size_t>(code._size) * code._size);
    for (int y = 0; y < code._size; ++y) {
      for (int x = 0; x < code._size; ++x) code._dark[static_cast<size_t>(y) * code._size + x] = symbol.getModule(x, y);
    }
    return code;
  } catch (const std::length_error &error) {
    qDebug() << "QR code: data too long:" << error.what();
    return std::nullopt;
  }
}

void QrCode::paint(QPainter &painter, const QRectF &area, qreal quietZone, const QColor &dark) const {
  const QRectF inner = area.adjusted(quietZone, quietZone, -quietZone, -quietZone);
  if (_size == 0 || inner.isEmpty()) return;
  const qreal side = std::min(inner.width(), inner.height());
  const qreal module = side / _size;
  const QPointF origin(inner.center().x() - side / 2, inner.center().y() - side / 2);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  // Neighbouring modules share their edges, so a dark run has no seams at any scale.
  for (int y = 0; y < _size; ++y) {
    for (int x = 0; x < _size; ++x) {
      if (!isDark(x, y)) continue;
      const QPointF topLeft = origin + QPointF(x * module, y * module);
      const QPointF bottomRight = origin + QPointF((x + 1) * module, (y + 1) * module);
      painter.fillRect(QRectF(topLeft, bottomRight), dark);
    }
  }
  painter.restore();
}
