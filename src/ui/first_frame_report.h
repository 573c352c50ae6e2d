#pragma once

#include <QObject>

// For the start-up benchmark: when KELMO_FIRST_FRAME_FILE names a file, the time (milliseconds
// since the epoch) at which the window's first frame reached the screen is written there.
class FirstFrameReport : public QObject {
 public:
  // Watches `window` when the variable is set; does nothing otherwise.
  static void watch(QWidget *window);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  FirstFrameReport(QString path, QWidget *window);
  QString _path;
  QWidget *_window;
};
