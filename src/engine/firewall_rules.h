#pragma once

#include "base/program_paths.h"

#include <QString>

#include <functional>

class Dll;

// The two firewall rules of the cores (sing-box and Xray in lib_win/), made afresh once per start:
// every copy of a rule is removed, then the rule is added once with the core's current path. Every
// call is a synchronous call into the native library. Failures are shown to the user through
// `showError` and stop nothing.
class FirewallRules {
 public:
  using ShowError = std::function<void(const QString &text)>;

  // A library that answers a delete but never removes the rule would keep the check answering
  // "true": past this many deletes the loop gives up.
  static constexpr int kMaxDeletes = 64;

  FirewallRules(Dll &dll, ProgramPaths paths, ShowError showError);

  // Removes every copy of both rules and adds each once.
  void handleFirewallRules();

  // The library's answer to the check ("true" while a copy exists); an answer with "Error" is shown.
  QString checkFirewallRule();
  QString checkXrayFirewallRule();
  // Adds the rule for the core's path; an answer with "Error" is shown.
  void addFirewallRule();
  void addXrayFirewallRule();

  // The full path of a core (ProgramPaths::core), with the platform's separators and file name.
  QString corePath(const QString &name) const;

 private:
  struct Rule;
  static const Rule kSingBox;
  static const Rule kXray;

  QString _check(const Rule &rule);
  void _removeAll(const Rule &rule);
  void _add(const Rule &rule);
  void _show(const QString &text) const;

  Dll &_dll;
  const ProgramPaths _paths;
  const ShowError _showError;
};
