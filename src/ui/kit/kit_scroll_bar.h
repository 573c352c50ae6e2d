#pragma once

#include <QScrollBar>

class QAbstractScrollArea;

// The kit's scroll bar: only its thumb, 3 units thick, in the scroll-thumb grey, without a track or
// arrows. The thumb is where the platform's style puts it, so dragging it and clicking beside it
// behave as with any scroll bar.
class KitScrollBar : public QScrollBar {
  Q_OBJECT
 public:
  static constexpr int kThickness = 3;

  explicit KitScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

  // Where the thumb is drawn; empty while there is nothing to scroll.
  QRect thumbRect() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;
};

// Gives `area` the kit's vertical scroll bar (the area owns it).
void useKitScrollBar(QAbstractScrollArea &area);
