#include "ui/screens/location_picker/location_animation.h"

#include <cmath>

LocationAnimation::LocationAnimation(LocationPickerTiming timing) : _timing(timing) { _clock.start(); }

int LocationAnimation::pingFrame() const {
  const qint64 period = std::max<qint64>(1, _timing.pingFrame.count());
  return int((elapsedMs() / period) % kPingFrames);
}

double LocationAnimation::marqueeOffset(double width) const {
  if (width <= 0 || _timing.marqueeSpeed <= 0) return 0;
  const double pass = width / _timing.marqueeSpeed * 1000.0;
  const double cycle = pass + double(_timing.marqueePause.count());
  const double at = std::fmod(double(elapsedMs()), cycle);
  return at < pass ? at * _timing.marqueeSpeed / 1000.0 : 0;
}
