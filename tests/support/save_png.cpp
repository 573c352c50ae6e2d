#include "support/save_png.h"

#include <QDir>
#include <QImage>
#include <QWidget>

QString savePng(const QImage &image, const QString &name) {
  const QString folder = QStringLiteral(KELMO_BINARY_DIR "/screens");
  QDir().mkpath(folder);
  const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
  image.save(path);
  return path;
}

QString savePng(QWidget &widget, const QString &name) { return savePng(widget.grab().toImage(), name); }
