// Linux side of the native helper library.
//
// System proxy: the desktop's proxy settings of the user (linux/system_proxy.h).
// Job: the pids handed to AssignToJobObject; StopSingBox ends them (TERM, then KILL). They are also
// recorded in a file of the library's run-time folder, so that when the client dies without stopping them (a
// crash, a KILL) and a core ignores the TERM of its parent's death, the next process that loads the
// library ends them at its first call.
// Firewall: Linux has no per-program firewall, so the rules live in a registry file of the
// library's run-time folder with the same check/add/delete semantics.
// State that must outlive one run (the job records, the rule registry, the library's own log) is
// kept in lib_win/ beside the library when that folder is writable, else in the user's own state
// folder (linux/support.h); the record of a user's proxy always lives in that user's folder.

#include "kelmovpn.h"
#include "linux/support.h"
#include "linux/system_proxy.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kelmo_native;

constexpr const char *kFirewallFile = "firewall_rules.tsv";
constexpr const char *kJobFile = "job_records";
constexpr const char *kLogFile = "kelmovpn_native.log";  // written by writeLog
constexpr const char *kSingLogFile = "sing-box.log";
constexpr const char *kSingBoxRule = "Kelmo VPN sing-box";
constexpr const char *kXrayRule = "Kelmo VPN xray";
constexpr auto kStopGrace = std::chrono::milliseconds(2000);

std::mutex g_mutex;

char *dupText(const std::string &text) {
  char *copy = static_cast<char *>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

void truncateFile(const std::string &path) {
  // O_TRUNC on an existing file only; a missing log is already empty.
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
}

// --- job ----------------------------------------------------------------------------------------

// A process as it was when recorded: a pid alone may name another process by now.
struct JobEntry {
  pid_t pid;
  unsigned long long startTime;  // field 22 of /proc/PID/stat, in clock ticks after boot
};
std::vector<JobEntry> g_job;

// Field 22 of /proc/PID/stat (start time) and the state letter; nullopt when the process is gone.
std::optional<std::pair<char, unsigned long long>> procStat(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(line.substr(close + 2));
  char state = '?';
  rest >> state;
  std::string field;
  for (int i = 4; i < 22 && rest >> field; ++i) {
  }
  unsigned long long start = 0;
  rest >> start;
  return std::make_pair(state, start);
}

bool isRunning(const JobEntry &entry) {
  auto stat = procStat(entry.pid);
  return stat && stat->second == entry.startTime && stat->first != 'Z' && stat->first != 'X';
}

// A process that leads its own group (the client starts the cores so) takes its children with it.
void signalJob(const JobEntry &entry, int signal) {
  if (::getpgid(entry.pid) == entry.pid)
    ::kill(-entry.pid, signal);
  else
    ::kill(entry.pid, signal);
}

// TERM, then KILL for whatever is still there after a short, bounded wait.
void endProcesses(std::vector<JobEntry> alive, const std::string &caller) {
  for (const auto &entry : alive) signalJob(entry, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
  while (!alive.empty() && std::chrono::steady_clock::now() < deadline) {
    std::erase_if(alive, [](const JobEntry &e) { return !isRunning(e); });
    if (!alive.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (const auto &entry : alive) {
    // Checked again right before the KILL: the pid must still name the process that was recorded.
    if (!isRunning(entry)) continue;
    writeLog(caller + ": process " + std::to_string(entry.pid) + " ignored TERM, killing it");
    signalJob(entry, SIGKILL);
  }
}

// The job records beside the library: one line per process, "BOOT OWNER OWNER_START PID START", where
// OWNER is the process that loaded the library and assigned it. Readable and writable by the owner of
// the file only; every reader and writer holds an exclusive lock on it, since the client and
// `kelmovpn-cli connect` may use the same library file.
struct JobRecord {
  std::string boot;
  JobEntry owner;
  JobEntry process;
};

std::string bootId() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(in, id);
  return id;
}

// This process, as the owner of the records it writes.
JobEntry self() {
  auto stat = procStat(::getpid());
  return {::getpid(), stat ? stat->second : 0};
}

bool sameProcess(const JobEntry &a, const JobEntry &b) { return a.pid == b.pid && a.startTime == b.startTime; }

class JobFile {
 public:
  explicit JobFile(bool create) {
    _fd = ::open(inRuntimeDir(kJobFile).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (_fd < 0) return;
    if (::flock(_fd, LOCK_EX) != 0) {
      ::close(_fd);
      _fd = -1;
      return;
    }
    ::fchmod(_fd, 0600);  // a file an older version or a wider umask made
  }
  ~JobFile() {
    if (_fd >= 0) ::close(_fd);  // also releases the lock
  }
  JobFile(const JobFile &) = delete;
  JobFile &operator=(const JobFile &) = delete;

  bool isOpen() const { return _fd >= 0; }

  // The complete lines; a line cut short by a crash while writing is dropped.
  std::vector<JobRecord> read() const {
    std::string text;
    char buffer[4096];
    ssize_t n;
    off_t offset = 0;
    while ((n = ::pread(_fd, buffer, sizeof buffer, offset)) > 0) {
      text.append(buffer, size_t(n));
      offset += n;
    }
    std::vector<JobRecord> records;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      if (lines.eof()) break;  // no line break after it: incomplete
      std::istringstream fields(line);
      JobRecord record;
      long long owner = 0, pid = 0;
      std::string extra;
      if (fields >> record.boot >> owner >> record.owner.startTime >> pid >> record.process.startTime &&
          !(fields >> extra) && owner > 0 && pid > 0) {
        record.owner.pid = pid_t(owner);
        record.process.pid = pid_t(pid);
        records.push_back(record);
      }
    }
    return records;
  }

  bool write(const std::vector<JobRecord> &records) {
    std::string text;
    for (const auto &r : records)
      text += r.boot + ' ' + std::to_string(r.owner.pid) + ' ' + std::to_string(r.owner.startTime) + ' ' +
              std::to_string(r.process.pid) + ' ' + std::to_string(r.process.startTime) + '\n';
    if (::ftruncate(_fd, 0) != 0) return false;
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::pwrite(_fd, text.data() + done, text.size() - done, off_t(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  }

 private:
  int _fd = -1;
};

// Replaces this process's records with the current job; the records of other owners stay.
void recordJob() {
  JobFile file(true);
  if (!file.isOpen()) {
    writeLog("job records: cannot open " + inRuntimeDir(kJobFile) + ": " + std::strerror(errno));
    return;
  }
  const JobEntry me = self();
  const std::string boot = bootId();
  std::vector<JobRecord> records = file.read();
  std::erase_if(records, [&](const JobRecord &r) { return sameProcess(r.owner, me); });
  for (const auto &entry : g_job) records.push_back({boot, me, entry});
  if (!file.write(records)) writeLog("job records: cannot write " + inRuntimeDir(kJobFile) + ": " + std::strerror(errno));
}

// Once per process, at its first call into the library: ends the processes recorded by an owner that
// is gone (it died without StopSingBox), as long as each pid still names the process recorded.
// Records of owners that still run (another client or connect using this folder) are left alone.
std::thread g_sweep;
// Joined before the library goes, so that the thread never outlives its code.
struct SweepJoin {
  ~SweepJoin() {
    if (g_sweep.joinable()) g_sweep.join();
  }
} g_sweepJoin;

void setUpJob() {
  static bool done = false;
  if (done) return;
  done = true;
  std::vector<JobEntry> leftovers;
  {
    JobFile file(false);
    if (!file.isOpen()) return;  // nothing recorded yet, or no access: nothing to end
    const std::string boot = bootId();
    const std::vector<JobRecord> records = file.read();
    std::vector<JobRecord> kept;
    for (const auto &record : records) {
      if (record.boot != boot) continue;  // from before a restart: none of it runs
      if (isRunning(record.owner)) {
        kept.push_back(record);
      } else if (isRunning(record.process)) {
        leftovers.push_back(record.process);
      }
    }
    if (kept.size() != records.size() && !file.write(kept))
      writeLog("job records: cannot write " + inRuntimeDir(kJobFile) + ": " + std::strerror(errno));
  }
  for (const auto &entry : leftovers)
    writeLog("job set-up: process " + std::to_string(entry.pid) + " outlived the client that started it, ending it");
  // Ended beside the caller: the first call comes at the client's start, which must not wait out the
  // grace period of cores that ignore TERM. Whatever starts or ends cores waits for it (finishSweep).
  if (!leftovers.empty())
    g_sweep = std::thread([leftovers = std::move(leftovers)]() mutable { endProcesses(std::move(leftovers), "job set-up"); });
}

// The leftovers of the set-up are gone once this returns.
void finishSweep() {
  if (g_sweep.joinable()) g_sweep.join();
}

void stopJob() {
  std::vector<JobEntry> alive;
  for (const auto &entry : g_job)
    if (isRunning(entry)) alive.push_back(entry);
  const bool recorded = !g_job.empty();
  g_job.clear();
  endProcesses(std::move(alive), "StopSingBox");
  if (recorded) recordJob();
}

// --- firewall registry --------------------------------------------------------------------------

struct Rule {
  std::string name;
  std::string path;
};

bool readRules(std::vector<Rule> &rules, std::string &error) {
  std::ifstream in(inRuntimeDir(kFirewallFile));
  if (!in) return true;  // no registry yet: no rules
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    auto tab = line.find('\t');
    if (tab == std::string::npos) {
      error = "Error reading firewall rules: malformed line";
      return false;
    }
    rules.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return true;
}

bool writeRules(const std::vector<Rule> &rules, std::string &error) {
  const std::string path = inRuntimeDir(kFirewallFile);
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc | std::ios::binary);
    for (const auto &rule : rules) out << rule.name << '\t' << rule.path << '\n';
    if (!out.flush()) {
      error = "Error writing firewall rules: " + std::string(std::strerror(errno));
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    error = "Error writing firewall rules: " + std::string(std::strerror(errno));
    return false;
  }
  return true;
}

std::string addRule(const char *name, const char *programPath) {
  if (!programPath || programPath[0] != '/')
    return "Error adding firewall rule: the program path must be absolute";
  std::string path = programPath;
  if (path.find_first_of("\t\n") != std::string::npos)
    return "Error adding firewall rule: invalid program path";
  std::vector<Rule> rules;
  std::string error;
  if (!readRules(rules, error)) return error;
  rules.push_back({name, path});
  if (!writeRules(rules, error)) return error;
  return "success";
}

std::string checkRule(const char *name) {
  std::vector<Rule> rules;
  std::string error;
  if (!readRules(rules, error)) return error;
  for (const auto &rule : rules)
    if (rule.name == name) return "true";
  return "false";
}

std::string deleteRule(const char *name) {
  std::vector<Rule> rules;
  std::string error;
  if (!readRules(rules, error)) return error;
  for (auto it = rules.begin(); it != rules.end(); ++it) {
    if (it->name == name) {
      rules.erase(it);
      return writeRules(rules, error) ? "success" : error;
    }
  }
  return "Error deleting firewall rule: no such rule";
}

std::string autostartFile() {
  const char *config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + "/autostart/kelmovpn.desktop";
  const char *home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/autostart/kelmovpn.desktop";
}

// The entry the client's own settings write starts it with --autostart; an entry without the option
// is one that older versions made.
bool isCurrentAutostartEntry(const std::string &path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    const std::string option = " --autostart";
    if (line.rfind("Exec=", 0) == 0 && line.size() >= option.size() &&
        line.compare(line.size() - option.size(), option.size(), option) == 0)
      return true;
  }
  return false;
}

// Every call holds the library's lock; the first call of a process also sets the job up.
std::unique_lock<std::mutex> enter() {
  std::unique_lock lock(g_mutex);
  setUpJob();
  return lock;
}

}  // namespace

extern "C" {

char *SetSystemProxy(const int32_t *port) {
  auto lock = enter();
  if (!port) {
    clearSystemProxy();
    return dupText("success");
  }
  return dupText(setSystemProxy(*port));
}

void CleanProxy(void) {
  auto lock = enter();
  clearSystemProxy();
}

void StopSingBox(void) {
  auto lock = enter();
  finishSweep();
  stopJob();
}

char *AssignToJobObject(int32_t pid) {
  auto lock = enter();
  finishSweep();
  // The client itself never joins: a later StopSingBox would end it.
  auto stat = pid > 0 && pid != ::getpid() ? procStat(pid) : std::nullopt;
  if (!stat || stat->first == 'Z') return dupText("Error assigning process to job: no process " + std::to_string(pid));
  g_job.push_back({pid, stat->second});
  recordJob();
  return dupText("success");
}

char *AddFirewallRule(const char *programPath) {
  auto lock = enter();
  return dupText(addRule(kSingBoxRule, programPath));
}

char *AddXrayFirewallRule(const char *programPath) {
  auto lock = enter();
  return dupText(addRule(kXrayRule, programPath));
}

char *CheckFirewallRule(void) {
  auto lock = enter();
  return dupText(checkRule(kSingBoxRule));
}

char *CheckXrayFirewallRule(void) {
  auto lock = enter();
  return dupText(checkRule(kXrayRule));
}

char *DeleteFirewallRule(void) {
  auto lock = enter();
  return dupText(deleteRule(kSingBoxRule));
}

char *DeleteXrayFirewallRule(void) {
  auto lock = enter();
  return dupText(deleteRule(kXrayRule));
}

void DeleteAutorun(void) {
  auto lock = enter();
  const std::string path = autostartFile();
  if (!isCurrentAutostartEntry(path)) ::unlink(path.c_str());
}

void TruncateSingLog(void) {
  auto lock = enter();
  truncateFile(inRuntimeDir(kSingLogFile));
}

void TruncateDllLog(void) {
  std::lock_guard lock(g_mutex);
  truncateFile(inRuntimeDir(kLogFile));
  // Set up after emptying the log: what the set-up ends stays written for this run.
  setUpJob();
}

void FreeString(char *text) { std::free(text); }

}  // extern "C"
