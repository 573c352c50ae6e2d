#include "base/autostart.h"

#include <QDir>
#include <QSettings>

namespace autostart {

namespace {
// A name of its own: the names older versions used are removed at start-up (DeleteAutorun).
const QString kValue = QStringLiteral("KelmoVPN.Autostart");

QSettings runKey() {
  return QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                   QSettings::NativeFormat);
}
}  // namespace

bool isEnabled() { return runKey().value(kValue).toString().endsWith(QLatin1Char(' ') + QLatin1String(kOption)); }

QString setEnabled(bool enabled, const QString &program) {
  QSettings key = runKey();
  if (enabled)
    key.setValue(kValue, QLatin1Char('"') + QDir::toNativeSeparators(program) + QStringLiteral("\" ") + QLatin1String(kOption));
  else
    key.remove(kValue);
  key.sync();
  return key.status() == QSettings::NoError ? QString() : QStringLiteral("cannot write the Run key");
}

}  // namespace autostart
