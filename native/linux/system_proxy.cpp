#include "linux/system_proxy.h"

#include "linux/support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

namespace kelmo_native {

const char *const kNoProxySettings = "Error: no desktop proxy settings to change";

namespace {

constexpr const char *kRecordFile = "proxy_state";
constexpr const char *kLoopback = "127.0.0.1";

using Value = std::optional<std::string>;  // none: the key is not set at all

// One desktop's proxy settings, as keys and values of its own.
class Desktop {
 public:
  virtual ~Desktop() = default;
  virtual const char *name() const = 0;
  virtual bool available() const = 0;
  // What pointing the proxy at the port means, in the order it is written (the switch last).
  virtual std::vector<std::pair<std::string, std::string>> target(int port) const = 0;
  // The key's value; none when it could not be read.
  virtual std::optional<Value> read(const std::string &key) const = 0;
  // An empty text, or the error.
  virtual std::string write(const std::string &key, const Value &value) const = 0;
  // Tells running applications to read the settings again.
  virtual void notify() const {}

  bool holds(int port) const {
    for (const auto &[key, value] : target(port))
      if (read(key) != std::optional<Value>(value)) return false;
    return true;
  }
};

class Gnome final : public Desktop {
 public:
  const char *name() const override { return "gnome"; }
  bool available() const override { return read("mode").has_value(); }
  std::vector<std::pair<std::string, std::string>> target(int port) const override {
    const std::string host = quoted(kLoopback);
    return {{"http.host", host}, {"http.port", std::to_string(port)},
            {"https.host", host}, {"https.port", std::to_string(port)}, {"mode", quoted("manual")}};
  }
  std::optional<Value> read(const std::string &key) const override {
    const auto [schema, name] = split(key);
    RunResult r = run({"gsettings", "get", schema, name});
    if (!r.started || r.exitCode != 0) return std::nullopt;
    return Value(trim(r.output));
  }
  std::string write(const std::string &key, const Value &value) const override {
    const auto [schema, name] = split(key);
    RunResult r = value ? run({"gsettings", "set", schema, name, *value}) : run({"gsettings", "reset", schema, name});
    return r.started && r.exitCode == 0 ? std::string() : r.error;
  }

 private:
  static std::string quoted(const std::string &text) { return "'" + text + "'"; }
  // "http.port" -> org.gnome.system.proxy.http, port
  static std::pair<std::string, std::string> split(const std::string &key) {
    const std::string schema = "org.gnome.system.proxy";
    const auto dot = key.find('.');
    if (dot == std::string::npos) return {schema, key};
    return {schema + "." + key.substr(0, dot), key.substr(dot + 1)};
  }
};

class Kde final : public Desktop {
 public:
  Kde() {
    for (const char *version : {"6", "5"}) {
      if (onPath(std::string("kwriteconfig") + version) && onPath(std::string("kreadconfig") + version)) {
        _version = version;
        break;
      }
    }
  }
  const char *name() const override { return "kde"; }
  bool available() const override { return isKdeSession() && !_version.empty(); }
  std::vector<std::pair<std::string, std::string>> target(int port) const override {
    // The form KDE's own settings page writes: scheme, host, a space, the port. Type 1 is manual.
    const std::string proxy = std::string("http://") + kLoopback + " " + std::to_string(port);
    return {{"httpProxy", proxy}, {"httpsProxy", proxy}, {"ProxyType", "1"}};
  }
  std::optional<Value> read(const std::string &key) const override {
    // A default no value can take tells a missing key from an empty one.
    static const std::string missing = "\x01kelmovpn-missing";
    RunResult r = run({"kreadconfig" + _version, "--file", "kioslaverc", "--group", "Proxy Settings", "--key", key,
                       "--default", missing});
    if (!r.started || r.exitCode != 0) return std::nullopt;
    std::string text = r.output;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text == missing) return Value();
    return Value(text);
  }
  std::string write(const std::string &key, const Value &value) const override {
    std::vector<std::string> args = {"kwriteconfig" + _version, "--file", "kioslaverc", "--group", "Proxy Settings",
                                     "--key", key};
    if (value)
      args.push_back(*value);
    else
      args.push_back("--delete");
    RunResult r = run(args);
    return r.started && r.exitCode == 0 ? std::string() : r.error;
  }
  void notify() const override {
    // KDE applications reload their proxy settings on this signal. Sent only to a bus that exists:
    // dbus-send would otherwise start a bus of its own.
    std::string bus;
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
      bus = "--session";
    } else if (const char *runtime = std::getenv("XDG_RUNTIME_DIR")) {
      const std::string socket = std::string(runtime) + "/bus";
      if (::access(socket.c_str(), F_OK) == 0) bus = "--bus=unix:path=" + socket;
    }
    if (bus.empty() || !onPath("dbus-send")) return;
    run({"dbus-send", bus, "--type=signal", "/KIO/Scheduler", "org.kde.KIO.Scheduler.reparseSlaveConfiguration",
         "string:"});
  }

 private:
  static bool isKdeSession() {
    const char *desktops = std::getenv("XDG_CURRENT_DESKTOP");
    std::istringstream list(desktops ? desktops : "");
    std::string desktop;
    while (std::getline(list, desktop, ':'))
      if (desktop == "KDE") return true;
    return false;
  }
  std::string _version;
};

const std::vector<std::unique_ptr<Desktop>> &desktops() {
  static const auto all = [] {
    std::vector<std::unique_ptr<Desktop>> list;
    list.push_back(std::make_unique<Gnome>());
    list.push_back(std::make_unique<Kde>());
    return list;
  }();
  return all;
}

// What one set changed: the port, and each desktop's keys as the user had them before.
struct Record {
  int port = 0;
  struct Setting {
    std::string desktop;
    std::string key;
    Value before;
  };
  std::vector<Setting> settings;
};

// What this process set last: cleared even when the record on disk is gone.
std::optional<Record> g_set;

std::string recordPath() {
  const std::string dir = userStateDir();
  return dir.empty() ? std::string() : dir + "/" + kRecordFile;
}

// "port N", then one line per key: "set DESKTOP KEY VALUE" or "unset DESKTOP KEY".
std::optional<Record> readRecord() {
  const std::string path = recordPath();
  if (path.empty()) return std::nullopt;
  std::ifstream in(path);
  std::string line;
  Record record;
  if (!std::getline(in, line) || std::sscanf(line.c_str(), "port %d", &record.port) != 1 || record.port <= 0)
    return std::nullopt;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    Record::Setting setting;
    if (!(fields >> kind >> setting.desktop >> setting.key)) continue;
    if (kind == "set") {
      std::string value;
      if (fields.get() == ' ') std::getline(fields, value);
      setting.before = value;
    } else if (kind != "unset") {
      continue;
    }
    record.settings.push_back(std::move(setting));
  }
  return record;
}

void writeRecord(const Record &record) {
  const std::string path = recordPath();
  if (path.empty()) {
    writeLog("SetSystemProxy: no state folder to record the proxy in");
    return;
  }
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc | std::ios::binary);
    ::chmod(temp.c_str(), 0600);
    out << "port " << record.port << '\n';
    for (const auto &s : record.settings) {
      if (s.before)
        out << "set " << s.desktop << ' ' << s.key << ' ' << *s.before << '\n';
      else
        out << "unset " << s.desktop << ' ' << s.key << '\n';
    }
    if (!out.flush()) {
      writeLog("SetSystemProxy: cannot write " + temp);
      return;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) writeLog("SetSystemProxy: cannot write " + path);
}

void forgetRecord() {
  if (const std::string path = recordPath(); !path.empty()) ::unlink(path.c_str());
}

// Puts the user's values back on every desktop that still holds the record's proxy (or, after a set
// that failed half-way, on every desktop it touched). False when a desktop could not be put back
// (the record is then kept for a later try).
bool restore(const Record &record, bool halfWay = false) {
  bool done = true;
  for (const auto &desktop : desktops()) {
    std::vector<const Record::Setting *> mine;
    for (const auto &s : record.settings)
      if (s.desktop == desktop->name()) mine.push_back(&s);
    if (mine.empty() || !desktop->available() || (!halfWay && !desktop->holds(record.port))) continue;
    for (const Record::Setting *s : mine) {
      const std::string error = desktop->write(s->key, s->before);
      if (!error.empty()) {
        writeLog(std::string("CleanProxy: ") + desktop->name() + ": " + error);
        done = false;
        break;
      }
    }
    desktop->notify();
  }
  return done;
}

}  // namespace

void clearSystemProxy() {
  std::vector<Record> records;
  if (std::optional<Record> onDisk = readRecord()) records.push_back(*onDisk);
  if (g_set && (records.empty() || records.front().port != g_set->port)) records.push_back(*g_set);
  bool done = true;
  for (const Record &record : records) done = restore(record) && done;
  if (!done) return;
  forgetRecord();
  g_set.reset();
}

std::string setSystemProxy(int port) {
  if (port <= 0 || port > 65535) return "Error: invalid proxy port " + std::to_string(port);
  // A proxy still set from before is put back first, so what is recorded is the user's own.
  clearSystemProxy();
  std::vector<const Desktop *> targets;
  for (const auto &desktop : desktops())
    if (desktop->available()) targets.push_back(desktop.get());
  if (targets.empty()) return kNoProxySettings;

  Record record{port, {}};
  for (const Desktop *desktop : targets) {
    for (const auto &[key, value] : desktop->target(port)) {
      const std::optional<Value> before = desktop->read(key);
      if (!before) return std::string("Error setting system proxy: cannot read ") + desktop->name() + " " + key;
      record.settings.push_back({desktop->name(), key, *before});
    }
  }
  // Recorded first: should a step fail half-way, the clean-up still finds what was touched.
  writeRecord(record);
  g_set = record;
  std::string failure;
  for (const Desktop *desktop : targets) {
    for (const auto &[key, value] : desktop->target(port)) {
      if (std::string error = desktop->write(key, value); !error.empty()) {
        failure = error;
        break;
      }
    }
    if (failure.empty() && !desktop->holds(port))
      failure = std::string("the ") + desktop->name() + " settings did not keep the value";
    desktop->notify();
    if (!failure.empty()) break;
  }
  if (!failure.empty()) {
    writeLog("SetSystemProxy: " + failure);
    if (restore(record, true)) {
      forgetRecord();
      g_set.reset();
    }
    return "Error setting system proxy: " + failure;
  }
  return "success";
}

}  // namespace kelmo_native
