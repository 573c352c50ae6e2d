#pragma once

#include <QColor>
#include <QWidget>

// A key-shaped sign in one colour (the key field's status); a transparent colour draws nothing.
class KeyIcon : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSide = 24;

  explicit KeyIcon(QWidget *parent = nullptr);

  QColor color() const { return _color; }
  void setColor(const QColor &color);

  QSize sizeHint() const override { return {kSide, kSide}; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QColor _color = Qt::transparent;
};
