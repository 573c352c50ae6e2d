#pragma once

#include <QLibrary>
#include <QString>

#include <optional>
#include <stdexcept>

// A missing native library or function; the caller treats it as that call's failure.
class DllError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The client's binding to the native helper library in lib_win/ under the base directory. The
// library is loaded at the first call and each function is bound by name at its first use; both
// throw DllError when missing (and are tried again at the next call). Every returned text is copied
// and released through FreeString.
class Dll {
 public:
  explicit Dll(QString baseDirectory);
  ~Dll();
  Dll(const Dll &) = delete;
  Dll &operator=(const Dll &) = delete;

  QString libraryPath() const;

  // Points the system proxy at 127.0.0.1:port; nullopt switches a proxy this library set off.
  QString setSystemProxy(std::optional<int> port);
  void cleanProxy();
  void stopSingBox();
  QString assignToJobObject(qint64 pid);
  QString addFirewallRule(const QString &programPath);
  QString addXrayFirewallRule(const QString &programPath);
  QString checkFirewallRule();
  QString checkXrayFirewallRule();
  QString deleteFirewallRule();
  QString deleteXrayFirewallRule();
  void deleteAutorun();
  void truncateSingLog();
  void truncateDllLog();

  // Copies a text returned by the library and releases the original.
  QString withClean(char *text);

 private:
  template <typename Fn>
  Fn bind(const char *name);

  QString _baseDirectory;
  QLibrary _library;
};
