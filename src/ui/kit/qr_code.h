#pragma once

#include <QByteArray>
#include <QColor>
#include <QRectF>

#include <optional>
#include <vector>

class QPainter;

// A QR symbol: the smallest version that holds the data at the given error-correction level (never
// raised to a higher level), as a square of dark and light modules.
class QrCode {
 public:
  enum class Correction { low, medium, quartile, high };

  // None when the data does not fit the largest version.
  static std::optional<QrCode> encode(const QByteArray &utf8, Correction correction = Correction::low);

  int version() const { return _version; }
  // Modules per side, without the quiet zone.
  int size() const { return _size; }
  bool isDark(int x, int y) const { return _dark[static_cast<size_t>(y) * _size + x]; }

  // Draws the dark modules as aliased squares into the largest square that fits `area` less
  // `quietZone` on each side, centred; the light modules and the quiet zone are left untouched.
  void paint(QPainter &painter, const QRectF &area, qreal quietZone, const QColor &dark) const;

 private:
  int _version = 0;
  int _size = 0;
  std::vector<bool> _dark;
};
