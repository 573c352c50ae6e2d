#include "flags.h"

#include "image_output.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>

namespace {

// QtSvg reports what it cannot draw through the message handler; those lines name the flag at fault.
QString gCurrentSvg;
QtMessageHandler gPreviousHandler = nullptr;

void svgWarning(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (!gCurrentSvg.isEmpty()) {
    std::fprintf(stderr, "warning: %s: %s\n", qPrintable(gCurrentSvg), qPrintable(message));
    return;
  }
  gPreviousHandler(type, context, message);
}

QString sourcePath(const QString &pattern, const QString &code) {
  QString path = pattern;
  path.replace(QLatin1String("%l"), code.toLower());
  path.replace(QLatin1String("%u"), code.toUpper());
  return path;
}

bool render(const QString &svgPath, QImage &image, QString &error) {
  if (!QFile::exists(svgPath)) {
    error = QStringLiteral("%1: missing").arg(svgPath);
    return false;
  }
  gCurrentSvg = svgPath;
  QSvgRenderer renderer(svgPath);
  // A flag drawn for another shape is cropped, never squeezed.
  renderer.setAspectRatioMode(Qt::KeepAspectRatioByExpanding);
  image.fill(Qt::transparent);
  bool ok = renderer.isValid();
  if (ok) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
  }
  gCurrentSvg.clear();
  if (!ok) error = QStringLiteral("%1: not a drawable SVG").arg(svgPath);
  return ok;
}

// Circular flag sets shape the disc with an SVG mask, which this renderer may ignore: the disc is
// cut here in every case.
void cutDisc(QImage &image) {
  QImage disc(image.size(), QImage::Format_ARGB32_Premultiplied);
  disc.fill(Qt::transparent);
  {
    QPainter painter(&disc);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRectF(QPointF(0, 0), QSizeF(image.size())));
  }
  QPainter painter(&image);
  painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  painter.drawImage(0, 0, disc);
}

}  // namespace

QString renderFlags(const FlagJob &job) {
  QFile file(job.table);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return QStringLiteral("%1: %2").arg(job.table, file.errorString());
  const QString tableDir = QFileInfo(job.table).absolutePath();
  gPreviousHandler = qInstallMessageHandler(svgWarning);
  const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  int count = 0;
  for (int i = 0; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QStringList parts = line.split(QRegularExpression(QStringLiteral("\\s+")));
    if (parts.size() < 2 || parts.size() > 3 || (parts.size() == 3 && parts[2] != QLatin1String("rect-only"))) {
      return QStringLiteral("%1:%2: expected \"FILE SOURCE [rect-only]\"").arg(job.table).arg(i + 1);
    }
    const QString &name = parts[0];
    const QString &source = parts[1];
    const bool own = source.startsWith(QLatin1Char('@'));
    const QString ownPath = tableDir + QLatin1Char('/') + source.mid(1);

    QString error;
    QImage rect(job.rectSize, QImage::Format_ARGB32_Premultiplied);
    if (!render(own ? ownPath : sourcePath(job.rectPattern, source), rect, error)) return error;
    error = writeImage(rect, job.rectOut + QLatin1Char('/') + name + QStringLiteral(".webp"), job.quality);
    if (!error.isEmpty()) return error;
    ++count;

    if (parts.size() == 3) continue;
    QImage circle(job.circleSize, job.circleSize, QImage::Format_ARGB32_Premultiplied);
    if (!render(own ? ownPath : sourcePath(job.circlePattern, source), circle, error)) return error;
    cutDisc(circle);
    error = writeImage(circle, job.circleOut + QLatin1Char('/') + name + QStringLiteral(".webp"), job.quality);
    if (!error.isEmpty()) return error;
    ++count;
  }
  qInstallMessageHandler(gPreviousHandler);
  std::printf("flags: %d pictures\n", count);
  return {};
}
