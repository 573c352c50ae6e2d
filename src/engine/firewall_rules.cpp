#include "engine/firewall_rules.h"

#include "base/log.h"
#include "base/platform.h"
#include "engine/dll.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFirewall, "kelmo.firewall")

struct FirewallRules::Rule {
  const char *core;  // the core's name in lib_win/
  DllResult<QString> (Dll::*check)();
  DllResult<QString> (Dll::*add)(const QString &);
  DllResult<QString> (Dll::*remove)();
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

// The library's answer, or why the call could not be made (behind `prefix`).
QString textOf(const DllResult<QString> &result, const char *prefix) {
  return result.ok() ? result.value() : QLatin1String(prefix) + result.error().text();
}
}  // namespace

FirewallRules::FirewallRules(Dll &dll, ProgramPaths paths, ShowError showError)
    : _dll(dll), _paths(std::move(paths)), _showError(std::move(showError)) {}

void FirewallRules::handleFirewallRules() {
  _removeAll(kSingBox);
  addFirewallRule();
  _removeAll(kXray);
  addXrayFirewallRule();
}

QString FirewallRules::checkFirewallRule() { return _check(kSingBox); }
QString FirewallRules::checkXrayFirewallRule() { return _check(kXray); }
void FirewallRules::addFirewallRule() { _add(kSingBox); }
void FirewallRules::addXrayFirewallRule() { _add(kXray); }

QString FirewallRules::corePath(const QString &name) const {
  return QDir::toNativeSeparators(QFileInfo(_paths.core(name)).absoluteFilePath());
}

QString FirewallRules::_check(const Rule &rule) {
  const QString text = textOf((_dll.*rule.check)(), rule.errorPrefix);
  if (text.contains(kError)) _show(text);
  return text;
}

void FirewallRules::_removeAll(const Rule &rule) {
  for (int deletes = 0; _check(rule) == kTrue; ++deletes) {
    if (deletes == kMaxDeletes) {
      qCDebug(lcFirewall) << "firewall rule of" << rule.core << "still there after" << deletes << "deletes";
      return;
    }
    const QString answer = textOf((_dll.*rule.remove)(), "");
    // A delete that removed nothing leaves the check as it was: asking again would loop for ever.
    if (answer != kSuccess) {
      qCDebug(lcFirewall) << "deleting the firewall rule of" << rule.core << "failed:" << answer;
      return;
    }
  }
}

void FirewallRules::_add(const Rule &rule) {
  const QString path = corePath(QLatin1String(rule.core));
  Log::log(QStringLiteral("CURRENT DIRECTORY: ") + path);
  const QString text = textOf((_dll.*rule.add)(path), rule.errorPrefix);
  if (text.contains(kError)) _show(text);
}

void FirewallRules::_show(const QString &text) const {
  if (_showError) _showError(text);
}
