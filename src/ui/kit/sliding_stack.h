#pragma once

#include <QPixmap>
#include <QPointer>
#include <QStackedWidget>
#include <QVariantAnimation>

#include <chrono>

// A stack of pages that slides from one to the next: the page left behind moves out to one side
// while the new one comes in from the other (a later page from the right). The new page is the
// current one from the start, so it takes the focus and the keys at once; the old one is only a
// picture of itself while it leaves. A zero duration, or a stack not on screen, switches at once.
class SlidingStack : public QStackedWidget {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kSlideDuration{300};

  explicit SlidingStack(std::chrono::milliseconds duration = kSlideDuration, QWidget *parent = nullptr);

  void slideTo(int index);
  bool isSliding() const { return _slide.state() == QAbstractAnimation::Running; }
  // How far the slide has come, 0 to 1.
  qreal slideProgress() const;

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void placeSlide(qreal progress);
  void endSlide();

  const std::chrono::milliseconds _duration;
  QVariantAnimation _slide;
  QWidget *_leaving = nullptr;  // the picture of the page that leaves
  int _direction = 1;
};
