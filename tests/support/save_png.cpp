#include "support/save_png.h"

#include <QDir>
#include <QWidget>

QString savePng(QWidget &widget, const QString &name) {
  const QString folder = QStringLiteral(KELMO_BINARY_DIR "/screens");
  QDir().mkpath(folder);
  const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
  widget.grab().save(path);
  return path;
}
