// asset_maker: renders the program's pictures from their sources.
//   asset_maker pixels PALETTE OUT_DIR SOURCE...
//   asset_maker flags TABLE RECT_PATTERN CIRCLE_PATTERN RECT_OUT CIRCLE_OUT WIDTHxHEIGHT CIRCLE_SIZE QUALITY
//   asset_maker icons ICON OUT_PATTERN SIZE...   (OUT_PATTERN holds %1 for the size)
#include "flags.h"
#include "image_output.h"
#include "pixel_art.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

namespace {

int fail(const QString &error) {
  std::fprintf(stderr, "asset_maker: %s\n", qPrintable(error));
  return 1;
}

int pixels(const QStringList &args) {
  if (args.size() < 3) return fail(QStringLiteral("pixels PALETTE OUT_DIR SOURCE..."));
  Palette palette;
  QString error;
  if (!readPalette(args[0], palette, error)) return fail(error);
  const QString outDir = args[1];
  int written = 0;
  for (const QString &source : args.mid(2)) {
    PixelArt art;
    if (!readPixelArt(source, palette, art, error)) return fail(error);
    for (const PixelArt::Output &out : art.outputs) {
      error = writeImage(scaled(art.grid, out.scale), outDir + QLatin1Char('/') + out.file, 100);
      if (!error.isEmpty()) return fail(error);
      ++written;
    }
  }
  std::printf("pixels: %d pictures\n", written);
  return 0;
}

int flags(const QStringList &args) {
  if (args.size() != 8) {
    return fail(QStringLiteral("flags TABLE RECT_PATTERN CIRCLE_PATTERN RECT_OUT CIRCLE_OUT WxH CIRCLE_SIZE QUALITY"));
  }
  FlagJob job;
  job.table = args[0];
  job.rectPattern = args[1];
  job.circlePattern = args[2];
  job.rectOut = args[3];
  job.circleOut = args[4];
  const QStringList size = args[5].split(QLatin1Char('x'));
  if (size.size() == 2) job.rectSize = QSize(size[0].toInt(), size[1].toInt());
  job.circleSize = args[6].toInt();
  job.quality = args[7].toInt();
  if (job.rectSize.isEmpty() || job.circleSize <= 0 || job.quality <= 0 || job.quality > 100) {
    return fail(QStringLiteral("bad size or quality"));
  }
  const QString error = renderFlags(job);
  return error.isEmpty() ? 0 : fail(error);
}

// The desktop's icon sizes from the program's own icon: whole multiples keep its pixels sharp, other
// sizes are smoothed.
int icons(const QStringList &args) {
  if (args.size() < 3) return fail(QStringLiteral("icons ICON OUT_PATTERN SIZE..."));
  const QImage icon = QImage(args[0]).convertToFormat(QImage::Format_ARGB32);
  if (icon.isNull() || icon.width() != icon.height()) return fail(QStringLiteral("cannot read a square icon from ") + args[0]);
  for (const QString &text : args.mid(2)) {
    const int size = text.toInt();
    if (size <= 0) return fail(QStringLiteral("bad size ") + text);
    const Qt::TransformationMode mode = size % icon.width() == 0 ? Qt::FastTransformation : Qt::SmoothTransformation;
    const QString out = args[1].arg(size);
    QDir().mkpath(QFileInfo(out).path());
    const QString error = writeImage(icon.scaled(size, size, Qt::IgnoreAspectRatio, mode), out, 100);
    if (!error.isEmpty()) return fail(error);
  }
  std::printf("icons: %lld sizes\n", static_cast<long long>(args.size() - 2));
  return 0;
}

}  // namespace

int main(int argc, char *argv[]) {
  // No screen is needed; the offscreen platform still gives SVG text a font engine.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QStringList args = QGuiApplication::arguments().mid(1);
  if (args.isEmpty()) return fail(QStringLiteral("pixels ... | flags ..."));
  const QString command = args.takeFirst();
  if (command == QLatin1String("pixels")) return pixels(args);
  if (command == QLatin1String("flags")) return flags(args);
  if (command == QLatin1String("icons")) return icons(args);
  return fail(QStringLiteral("unknown command %1").arg(command));
}
