#pragma once

#include "ui/kit/kit_list_view.h"
#include "ui/screens/location_picker/location_animation.h"

#include <QTimer>

class LocationListModel;
class LocationRowDelegate;

// The list of the location picker. Rows are painted by one delegate; a thin thumb along the right
// edge shows where the list stands (always, while there is anything to scroll), and the bottom rows
// fade into the panel's face. The pointer entering a row gives it the focus and leaving takes the
// focus away; a tap on a row, or Enter, Return or Space on the focused row, chooses it. One timer
// moves every scrolling tags line and waiting ping picture, repainting only the rows on screen that
// move.
class LocationListView : public KitListView {
  Q_OBJECT
 public:
  static constexpr int kThumbWidth = 3;
  static constexpr int kThumbMinimumLength = 24;
  // The thumb can be dragged from this far from the right edge.
  static constexpr int kThumbGrip = 10;
  static constexpr int kFadeHeight = 25;
  // The active row is scrolled to this many row heights below the window's top edge.
  static constexpr int kActiveRowDepth = 6;

  LocationListView(LocationListModel &model, LocationPickerTiming timing, QWidget *parent = nullptr);
  ~LocationListView() override;

  LocationListModel &locationModel() const { return _model; }
  LocationRowDelegate &rowDelegate() const { return *_delegate; }
  const LocationAnimation &animation() const { return _animation; }

  // Gives the active row the focus and scrolls it to about kActiveRowDepth row heights below the
  // window's top edge, within the list's range. The picker does this once its first frame is shown.
  void focusActiveRow();
  // Where the thumb is drawn, in the viewport; empty when there is nothing to scroll.
  QRect thumbRect() const;
  // Whether the animation timer runs, and its period.
  bool isAnimating() const { return _timer.isActive(); }
  int animationPeriod() const { return _timer.interval(); }
  // One step of the animation: the moving rows on screen are repainted.
  void animationTick();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  // Typing letters does not jump between rows: the search field is for that.
  void keyboardSearch(const QString &) override {}

 private:
  // Starts, retunes or stops the timer for the rows on screen now.
  void scheduleAnimation();
  // The rows on screen, first and last; an empty range gives first > last.
  std::pair<int, int> visibleRows() const;
  void followPointer(const QPoint &position);
  void dragThumbTo(int y);

  LocationListModel &_model;
  LocationAnimation _animation;
  LocationRowDelegate *_delegate;
  QTimer _timer;
  int _pressedRow = -1;
  // Where on the thumb the pointer holds it, while the thumb is dragged.
  std::optional<int> _thumbGrip;
};
