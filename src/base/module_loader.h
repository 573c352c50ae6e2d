#pragma once

#include "base/result.h"

#include <QFuture>
#include <QString>

// A function a module of the program exports, or why it could not be had.
struct ModuleError {
  QString message;
  QString text() const { return message; }
};

// The program keeps what only some sessions need (the core's control API with gRPC, the update's
// SFTP source with libssh) in modules of its own that are loaded at their first use, so that a
// start of the window does not pay for them. A module is looked for beside the executable, then in
// the build tree the program came from; once loaded it stays loaded for the life of the process,
// since coroutine frames and threads may still run its code.
namespace ModuleLoader {

// The exported function `symbol` of module `name` ("kelmo_xray_control" -> libkelmo_xray_control.so).
Result<void *, ModuleError> resolve(const QString &name, const char *symbol);

// Loads module `name` on a worker, so that its first use on this thread finds it loaded: mapping and
// relocating a large module holds a thread for tens of milliseconds. When the module exports
// `preparation` (a function without arguments), the worker runs that too: a library's one-time set-up.
// Failures are left to resolve(). A use before the returned future has finished would wait for the
// loader's lock: await it first.
QFuture<void> preload(const QString &name, const char *preparation = nullptr);

// Resolves and casts in one step.
template <typename Function>
Result<Function *, ModuleError> function(const QString &name, const char *symbol) {
  const Result<void *, ModuleError> found = resolve(name, symbol);
  if (!found.ok()) return found.error();
  return reinterpret_cast<Function *>(found.value());
}

}  // namespace ModuleLoader
