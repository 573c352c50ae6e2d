#pragma once

#include "base/result.h"

#include <QLibrary>
#include <QString>

#include <optional>

// A missing native library or function: the call that needed it failed.
struct DllError {
  QString message;  // "Failed to load dynamic library '…': …", "Failed to lookup symbol '…': …"

  QString text() const { return message; }
};

// The answer of one call into the native library: its text (or nothing), or the failure.
template <typename T>
using DllResult = Result<T, DllError>;

// The client's binding to the native helper library in lib_win/ under the base directory. The
// library is loaded at the first call and each function is bound by name at its first use; when
// either is missing the call gives a DllError (and both are tried again at the next call). Nothing
// throws. Every returned text is copied and released through FreeString.
class Dll {
 public:
  explicit Dll(QString baseDirectory);
  ~Dll();
  Dll(const Dll &) = delete;
  Dll &operator=(const Dll &) = delete;

  QString libraryPath() const;

  // Points the system proxy at 127.0.0.1:port; nullopt switches a proxy this library set off.
  DllResult<QString> setSystemProxy(std::optional<int> port);
  DllResult<void> cleanProxy();
  DllResult<void> stopSingBox();
  DllResult<QString> assignToJobObject(qint64 pid);
  DllResult<QString> addFirewallRule(const QString &programPath);
  DllResult<QString> addXrayFirewallRule(const QString &programPath);
  DllResult<QString> checkFirewallRule();
  DllResult<QString> checkXrayFirewallRule();
  DllResult<QString> deleteFirewallRule();
  DllResult<QString> deleteXrayFirewallRule();
  DllResult<void> deleteAutorun();
  DllResult<void> truncateSingLog();
  DllResult<void> truncateDllLog();

  // Copies a text returned by the library and releases the original.
  DllResult<QString> withClean(char *text);

 private:
  template <typename Fn>
  Result<Fn, DllError> _bind(const char *name);
  DllResult<void> _callVoid(const char *name);
  DllResult<QString> _callText(const char *name);
  DllResult<QString> _callText(const char *name, const QString &argument);

  QString _baseDirectory;
  QLibrary _library;
};
