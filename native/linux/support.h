// What the Linux side of the native library shares between its parts: its folders, its log, and
// running a helper program.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelmo_native {

// The folder this library was loaded from (lib_win/).
std::string libraryDir();
// Where the library keeps what it writes at run time (job records, the firewall registry, the
// logs): beside itself when that folder is writable (a build tree, an unpacked archive), else
// lib_win/ under the user's own state folder. The client makes the same choice for its files.
std::string runtimeDir();
std::string inRuntimeDir(const char *name);
// The user's own state folder of the program ($XDG_STATE_HOME/kelmovpn, ~/.local/state/kelmovpn
// by default), made 0700 when missing; empty when there is no home to put it in.
std::string userStateDir();

void writeLog(const std::string &line);

struct RunResult {
  bool started = false;
  int exitCode = -1;
  std::string output;
  std::string error;
};

// Runs a program found on PATH with the given arguments (no shell) and collects its output.
RunResult run(const std::vector<std::string> &args);
// True when `program` is an executable file on PATH.
bool onPath(const std::string &program);
std::string trim(std::string text);

}  // namespace kelmo_native
