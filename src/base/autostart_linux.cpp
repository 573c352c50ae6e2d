#include "base/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace autostart {

namespace {

QString entryPath() {
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  const QString base = config.startsWith(QLatin1Char('/')) ? config : QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/autostart/kelmovpn.desktop");
}

// An argument of a desktop entry's Exec key: quoted, with the characters the format reserves escaped.
QString execArgument(const QString &text) {
  QString quoted;
  for (const QChar c : text) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
      quoted += QLatin1Char('\\');
    quoted += c;
  }
  // A backslash in a string value is itself escaped once more, and "%" is the field-code sign.
  quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('%'), QStringLiteral("%%"));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

bool isEnabled() {
  QFile file(entryPath());
  if (!file.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray &line : file.readAll().split('\n'))
    if (line.startsWith("Exec=") && line.trimmed().endsWith(QByteArray(" ") + kOption)) return true;
  return false;
}

QString setEnabled(bool enabled, const QString &program) {
  const QString path = entryPath();
  if (!enabled) {
    QFile file(path);
    return !file.exists() || file.remove() ? QString() : file.errorString();
  }
  if (!QDir().mkpath(QFileInfo(path).path())) return QStringLiteral("cannot make ") + QFileInfo(path).path();
  const QString text = QStringLiteral("[Desktop Entry]\n"
                                      "Type=Application\n"
                                      "Name=Kelmo VPN\n"
                                      "Exec=%1 %2\n"
                                      "Icon=kelmovpn\n"
                                      "Terminal=false\n"
                                      "X-GNOME-Autostart-enabled=true\n")
                           .arg(execArgument(program), QLatin1String(kOption));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) return file.errorString();
  return {};
}

}  // namespace autostart
