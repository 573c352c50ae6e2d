#include "ui/first_frame_report.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

void FirstFrameReport::watch(QWidget *window) {
  const QString path = qEnvironmentVariable("KELMO_FIRST_FRAME_FILE");
  if (path.isEmpty()) return;
  // Watched through the application: the first widget of the window to paint may be any of them.
  qApp->installEventFilter(new FirstFrameReport(path, window));
}

FirstFrameReport::FirstFrameReport(QString path, QWidget *window)
    : QObject(window), _path(std::move(path)), _window(window) {}

bool FirstFrameReport::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::Paint && watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == _window) {
    qApp->removeEventFilter(this);
    // The frame is painted in this turn of the event loop and flushed at its end.
    QTimer::singleShot(0, this, [this] {
      QFile file(_path);
      if (file.open(QIODevice::WriteOnly)) file.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()));
      deleteLater();
    });
  }
  return false;
}
