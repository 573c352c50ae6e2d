#include "linux/support.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

extern char **environ;

namespace kelmo_native {

namespace {

constexpr const char *kLogFile = "kelmovpn_native.log";

std::string homeDir() {
  const char *home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return {};
}

// Makes `path` and its missing parents with mode 0700 (the XDG folders are private to their user).
bool makePrivateDirs(const std::string &path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string libraryDir() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&libraryDir), &info) && info.dli_fname) {
    std::string path = info.dli_fname;
    auto slash = path.rfind('/');
    if (slash != std::string::npos) return path.substr(0, slash);
  }
  return ".";
}

std::string userStateDir() {
  std::string base;
  if (const char *state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
    base = state;
  else if (const std::string home = homeDir(); !home.empty())
    base = home + "/.local/state";
  else
    return {};
  const std::string dir = base + "/kelmovpn";
  if (!makePrivateDirs(dir)) return {};
  ::chmod(dir.c_str(), 0700);  // what it holds is this user's alone, whatever made the folder
  return dir;
}

std::string runtimeDir() {
  const std::string beside = libraryDir();
  if (::access(beside.c_str(), W_OK) == 0) return beside;
  const std::string user = userStateDir();
  if (user.empty()) return beside;  // nowhere else: the writes fail and say so
  const std::string dir = user + "/lib_win";
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return beside;
  return dir;
}

std::string inRuntimeDir(const char *name) { return runtimeDir() + "/" + name; }

void writeLog(const std::string &line) {
  std::ofstream out(inRuntimeDir(kLogFile), std::ios::app | std::ios::binary);
  if (!out) return;
  std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
  out << stamp << ' ' << line << '\n';
}

RunResult run(const std::vector<std::string> &args) {
  RunResult result;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    result.error = std::strerror(errno);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char *> argv;
  for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    result.error = args[0] + ": " + std::strerror(rc);
    return result;
  }
  result.started = true;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) result.output.append(buffer, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (result.exitCode != 0) result.error = args[0] + " exited with code " + std::to_string(result.exitCode);
  return result;
}

bool onPath(const std::string &program) {
  const char *path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const std::string file = dir + "/" + program;
    if (::access(file.c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace kelmo_native
