#pragma once

#include "ui/kit/metrics.h"

#include <QWidget>

class MyButtonB;

// The bar along the top of a full-window page: 76 high in the page's ground colour, with the close
// button 15 in from the bottom right corner. It only reports the press; the page decides what
// closing means.
class QScrollArea;
class QVBoxLayout;

// The body of a full-window page below its bar: a scroll area without bars (it scrolls with the wheel
// and the keys) over the page's ground, `margin` from every edge, taking the rest of `page`.
QScrollArea *addPageScroll(QVBoxLayout *page, int margin, QWidget *parent);

class PageBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = Metrics::pageBarHeight;
  static constexpr int kMargin = 15;
  static inline const QString kClosePicture = QStringLiteral("assets/close.webp");

  explicit PageBar(QWidget *parent = nullptr);

  // Its page names it, in the interface's language, for assistive technology.
  MyButtonB *closeButton() const { return _close; }
  // Puts `button` left of the close button, the bar's margin between them; the bar takes it over.
  void addButton(QWidget *button);

 Q_SIGNALS:
  void closeRequested();

 private:
  MyButtonB *_close;
};
