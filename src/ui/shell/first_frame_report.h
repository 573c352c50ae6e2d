#pragma once

class QWidget;

// For the start-up benchmark: when KELMO_FIRST_FRAME_FILE names a file, the time (milliseconds
// since the epoch) at which the window's first frame reached the screen is written there. Does
// nothing when the variable is not set.
void reportFirstFrame(QWidget *window);
