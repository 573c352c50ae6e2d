#pragma once

#include <QElapsedTimer>

#include <chrono>

// The location picker's animation periods; tests shorten them.
struct LocationPickerTiming {
  std::chrono::milliseconds pingFrame{150};      // the bars of an entry that waits for its ping
  std::chrono::milliseconds marqueeFrame{16};    // a tags line that scrolls
  std::chrono::milliseconds marqueePause{1000};  // after each pass of a tags line
  double marqueeSpeed = 45;                      // units per second
};

// One clock for every animation of the picker: all rows take their frame from it, so one timer
// can repaint whichever rows are moving.
class LocationAnimation {
 public:
  static constexpr int kPingFrames = 5;

  explicit LocationAnimation(LocationPickerTiming timing);

  const LocationPickerTiming &timing() const { return _timing; }
  qint64 elapsedMs() const { return _clock.elapsed(); }
  // The frame of the waiting bars: 0 to 4, one step per ping frame period, then 0 again.
  int pingFrame() const;
  // How far a scrolling line of `width` units has moved to the left now: it moves for width / speed
  // seconds, and after each pass pauses one pause period at its start.
  double marqueeOffset(double width) const;

 private:
  LocationPickerTiming _timing;
  QElapsedTimer _clock;
};
