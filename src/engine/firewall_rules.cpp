#include "engine/firewall_rules.h"

#include "base/log.h"
#include "base/platform.h"
#include "engine/dll.h"

#include <QDir>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFirewall, "kelmo.firewall")

struct FirewallRules::Rule {
  const char *core;  // the core's name in lib_win/
  QString (Dll::*check)();
  QString (Dll::*add)(const QString &);
  QString (Dll::*remove)();
  const char *errorPrefix;  // for a call that could not be made
};

const FirewallRules::Rule FirewallRules::kSingBox{"sing-box", &Dll::checkFirewallRule, &Dll::addFirewallRule,
                                                  &Dll::deleteFirewallRule, "Error rule check func: "};
const FirewallRules::Rule FirewallRules::kXray{"xray", &Dll::checkXrayFirewallRule, &Dll::addXrayFirewallRule,
                                               &Dll::deleteXrayFirewallRule, "Error xray rule check func: "};

namespace {
const QString kTrue = QStringLiteral("true");
const QString kSuccess = QStringLiteral("success");
const QString kError = QStringLiteral("Error");
}  // namespace

FirewallRules::FirewallRules(Dll &dll, QString baseDirectory, ShowError showError)
    : _dll(dll), _baseDirectory(std::move(baseDirectory)), _showError(std::move(showError)) {}

void FirewallRules::handleFirewallRules() {
  removeAll(kSingBox);
  addFirewallRule();
  removeAll(kXray);
  addXrayFirewallRule();
}

QString FirewallRules::checkFirewallRule() { return check(kSingBox); }
QString FirewallRules::checkXrayFirewallRule() { return check(kXray); }
void FirewallRules::addFirewallRule() { add(kSingBox); }
void FirewallRules::addXrayFirewallRule() { add(kXray); }

QString FirewallRules::corePath(const QString &name) const {
  const QString path = QDir(QDir(_baseDirectory).absolutePath())
                           .filePath(QStringLiteral("lib_win/") + platform::executableFileName(name));
  return QDir::toNativeSeparators(path);
}

QString FirewallRules::check(const Rule &rule) {
  QString text;
  try {
    text = (_dll.*rule.check)();
  } catch (const DllError &error) {
    text = QLatin1String(rule.errorPrefix) + QString::fromUtf8(error.what());
  }
  if (text.contains(kError)) show(text);
  return text;
}

void FirewallRules::removeAll(const Rule &rule) {
  for (int deletes = 0; check(rule) == kTrue; ++deletes) {
    if (deletes == kMaxDeletes) {
      qCDebug(lcFirewall) << "firewall rule of" << rule.core << "still there after" << deletes << "deletes";
      return;
    }
    QString answer;
    try {
      answer = (_dll.*rule.remove)();
    } catch (const DllError &error) {
      answer = QString::fromUtf8(error.what());
    }
    // A delete that removed nothing leaves the check as it was: asking again would loop for ever.
    if (answer != kSuccess) {
      qCDebug(lcFirewall) << "deleting the firewall rule of" << rule.core << "failed:" << answer;
      return;
    }
  }
}

void FirewallRules::add(const Rule &rule) {
  const QString path = corePath(QLatin1String(rule.core));
  Log::log(QStringLiteral("CURRENT DIRECTORY: ") + path);
  QString text;
  try {
    text = (_dll.*rule.add)(path);
  } catch (const DllError &error) {
    text = QLatin1String(rule.errorPrefix) + QString::fromUtf8(error.what());
  }
  if (text.contains(kError)) show(text);
}

void FirewallRules::show(const QString &text) const {
  if (_showError) _showError(text);
}
