#pragma once

#include <QProgressBar>
#include <QRectF>

// The update dialog's progress: 20 segments side by side in a sunken frame, one for each 5 %; a
// segment is filled once the percentage has passed its start. Assistive technology reads it as a
// progress bar with the percentage as its value.
class UpdateProgressBar : public QProgressBar {
  Q_OBJECT
 public:
  static constexpr int kHeight = 30;
  static constexpr int kSegmentCount = 20;
  static constexpr int kSegmentGap = 2;
  static constexpr int kInnerSpace = 4;

  explicit UpdateProgressBar(QWidget *parent = nullptr);

  // The shown percentage; may pass 100, which fills every segment.
  int percent() const { return _percent; }
  void setPercent(int percent);

  // How many segments `percent` fills: segment i is filled when i × 5 is below it.
  static int filledSegments(int percent);
  // Where segment `index` lies in the bar.
  QRectF segmentRect(int index) const;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  int _percent = 0;
};
