#include "pixel_art.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QTextStream>

namespace {

bool parseColor(const QString &text, QColor &color) {
  if (text == QLatin1String("none")) {
    color = QColor(0, 0, 0, 0);
    return true;
  }
  static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
  if (!hex.match(text).hasMatch()) return false;
  color = QColor(text);
  return true;
}

bool readLines(const QString &path, QStringList &lines, QString &error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    error = QStringLiteral("%1: %2").arg(path, file.errorString());
    return false;
  }
  lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  return true;
}

}  // namespace

bool readPalette(const QString &path, Palette &palette, QString &error) {
  QStringList lines;
  if (!readLines(path, lines, error)) return false;
  for (int i = 0; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QColor color;
    if (parts.size() < 2 || parts[0].size() != 1 || !parseColor(parts[1], color)) {
      error = QStringLiteral("%1:%2: expected \"X #RRGGBB\"").arg(path).arg(i + 1);
      return false;
    }
    palette.insert(parts[0].at(0), color);
  }
  return true;
}

bool readPixelArt(const QString &path, const Palette &shared, PixelArt &art, QString &error) {
  QStringList lines;
  if (!readLines(path, lines, error)) return false;
  Palette palette = shared;
  int scale = 1;
  QList<std::pair<QString, int>> outputs;  // scale 0: the default
  QStringList rows;
  QString over;  // the picture under the grid, if any
  QPoint overAt;
  int gridStart = -1;
  for (int i = 0; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    auto fail = [&](const QString &what) {
      error = QStringLiteral("%1:%2: %3").arg(path).arg(i + 1).arg(what);
      return false;
    };
    if (gridStart >= 0) {
      if (line.isEmpty()) continue;
      if (!rows.isEmpty() && line.size() != rows.first().size()) return fail(QStringLiteral("row of another length"));
      for (QChar c : line) {
        if (!palette.contains(c)) return fail(QStringLiteral("no colour for '%1'").arg(c));
      }
      rows.append(line);
      continue;
    }
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts[0] == QLatin1String("pixels") && parts.size() == 1) {
      gridStart = i + 1;
    } else if (parts[0] == QLatin1String("out") && (parts.size() == 2 || parts.size() == 3)) {
      int outScale = 0;
      if (parts.size() == 3 && (outScale = parts[2].toInt()) <= 0) return fail(QStringLiteral("bad scale"));
      outputs.append({parts[1], outScale});
    } else if (parts[0] == QLatin1String("over") && parts.size() == 4) {
      over = QFileInfo(path).dir().filePath(parts[1]);
      overAt = QPoint(parts[2].toInt(), parts[3].toInt());
    } else if (parts[0] == QLatin1String("scale") && parts.size() == 2) {
      if ((scale = parts[1].toInt()) <= 0) return fail(QStringLiteral("bad scale"));
    } else if (parts[0] == QLatin1String("color") && parts.size() == 3 && parts[1].size() == 1) {
      QColor color;
      if (!parseColor(parts[2], color)) return fail(QStringLiteral("bad colour"));
      palette.insert(parts[1].at(0), color);
    } else {
      return fail(QStringLiteral("unknown line"));
    }
  }
  if (rows.isEmpty()) {
    error = QStringLiteral("%1: no pixels").arg(path);
    return false;
  }
  if (outputs.isEmpty()) {
    error = QStringLiteral("%1: no out line").arg(path);
    return false;
  }
  art.grid = QImage(int(rows.first().size()), int(rows.size()), QImage::Format_ARGB32);
  for (int y = 0; y < rows.size(); ++y) {
    for (int x = 0; x < rows[y].size(); ++x) art.grid.setPixelColor(x, y, palette.value(rows[y].at(x)));
  }
  if (!over.isEmpty()) {
    QImage under = QImage(over).convertToFormat(QImage::Format_ARGB32);
    if (under.isNull()) {
      error = QStringLiteral("%1: cannot read %2").arg(path, over);
      return false;
    }
    if (!under.rect().contains(QRect(overAt, art.grid.size()))) {
      error = QStringLiteral("%1: the grid does not fit on %2").arg(path, over);
      return false;
    }
    QPainter painter(&under);
    painter.drawImage(overAt, art.grid);
    painter.end();
    art.grid = under;
  }
  art.outputs.clear();
  for (const auto &[file, outScale] : outputs) art.outputs.append({file, outScale ? outScale : scale});
  return true;
}

QImage scaled(const QImage &grid, int scale) {
  return grid.scaled(grid.width() * scale, grid.height() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}
