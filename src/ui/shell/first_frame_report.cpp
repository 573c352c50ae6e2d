#include "ui/shell/first_frame_report.h"

#include "ui/shell/first_frame.h"

#include <QDateTime>
#include <QFile>

void reportFirstFrame(QWidget *window) {
  const QString path = qEnvironmentVariable("KELMO_FIRST_FRAME_FILE");
  if (path.isEmpty()) return;
  FirstFrame::whenShown(window, [path] {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()));
  });
}
