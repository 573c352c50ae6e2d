#pragma once

#include <QColor>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <chrono>

class QPainter;

// The turning of a busy spinner: one timer that advances an angle while it runs. Its owner starts
// it only while the spinner is on screen.
class SpinnerAnimation : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kFrameInterval{33};
  // Degrees per frame: about one turn a second.
  static constexpr int kStep = 12;

  explicit SpinnerAnimation(QObject *parent = nullptr, std::chrono::milliseconds frameInterval = kFrameInterval);

  int angle() const { return _angle; }
  bool isRunning() const { return _timer.isActive(); }
  void setRunning(bool running);

 Q_SIGNALS:
  void advanced();

 private:
  QTimer _timer;
  int _angle = 0;
};

// A three-quarter arc of `strokeWidth` inside `area`, turned by `angle` degrees clockwise.
void paintSpinner(QPainter &painter, const QRectF &area, int angle, const QColor &color, qreal strokeWidth);

// A busy spinner on its own.
class Spinner : public QWidget {
  Q_OBJECT
 public:
  explicit Spinner(const QColor &color, qreal strokeWidth, QWidget *parent = nullptr,
                   std::chrono::milliseconds frameInterval = SpinnerAnimation::kFrameInterval);

  const SpinnerAnimation &animation() const { return _animation; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

 private:
  QColor _color;
  qreal _strokeWidth;
  SpinnerAnimation _animation;
};
