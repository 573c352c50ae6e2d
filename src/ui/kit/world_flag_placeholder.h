#pragma once

#include <QRectF>
#include <QSize>
#include <QWidget>

#include <optional>

class QPainter;

// The globe shown where a flag picture is missing: a teal box with the world picture `inset` units
// inside its edges, scaled to fit without distortion.
void paintWorldFlagPlaceholder(QPainter &painter, const QRectF &box, qreal inset = 4);

class WorldFlagPlaceholder : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal kInset = 4;
  static inline const QString kWorldPicture = QStringLiteral("assets/world.png");

  // Without a size the placeholder takes whatever size its place gives it.
  explicit WorldFlagPlaceholder(QWidget *parent = nullptr, std::optional<QSize> size = std::nullopt);

 protected:
  void paintEvent(QPaintEvent *event) override;
};
