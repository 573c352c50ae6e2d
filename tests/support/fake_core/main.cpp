#include "fake_core.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

namespace fake_core {

namespace {
const auto gStart = std::chrono::steady_clock::now();
std::mutex gOutputMutex;
}  // namespace

int64_t elapsedMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - gStart)
      .count();
}

void writeLine(bool toStandardError, const std::string &text) {
  std::lock_guard lock(gOutputMutex);
  FILE *stream = toStandardError ? stderr : stdout;
  std::fputs(text.c_str(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

void exitNow(int code) {
  {
    std::lock_guard lock(gOutputMutex);
    std::fflush(stdout);
    std::fflush(stderr);
  }
  std::_Exit(code);
}

Json Scenario::section() {
  std::lock_guard lock(_mutex);
  std::ifstream in(_path);
  if (!in) {
    _last = Json::object();
  } else {
    Json parsed = Json::parse(in, nullptr, false);
    if (parsed.is_object()) _last = std::move(parsed);
  }
  if (auto it = _last.find(_role); it != _last.end() && it->is_object()) return *it;
  return Json::object();
}

void Scenario::record(const Json &entry) {
  const Json current = section();
  const auto log = current.find("requestLog");
  if (log == current.end() || !log->is_string()) return;
  std::lock_guard lock(_mutex);
  std::ofstream out(log->get<std::string>(), std::ios::app);
  out << entry.dump() << '\n';
}

void Scenario::runForever() {
  std::vector<std::string> printed;
  for (;;) {
    const Json current = section();
    const int64_t now = elapsedMs();
    if (auto it = current.find("print"); it != current.end() && it->is_array()) {
      for (const Json &item : *it) {
        if (!item.is_object()) continue;
        const int64_t at = item.value("afterMs", int64_t(0));
        const std::string stream = item.value("stream", std::string("stdout"));
        const std::string text = item.value("text", std::string());
        const std::string key = stream + '\n' + std::to_string(at) + '\n' + text;
        if (at > now || std::find(printed.begin(), printed.end(), key) != printed.end()) continue;
        printed.push_back(key);
        writeLine(stream == "stderr", text);
      }
    }
    if (auto it = current.find("exit"); it != current.end() && it->is_object()) {
      if (it->value("afterMs", int64_t(0)) <= now) exitNow(it->value("code", 0));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace fake_core

namespace {

using namespace fake_core;

std::string baseName(const std::string &path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string dirName(const std::string &path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

void usage(const std::string &role) {
  writeLine(true, "usage: " + role + " run -c FILE");
  exitNow(2);
}

}  // namespace

int main(int argc, char **argv) {
  // A stray fake core must never outlive the test that started it.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);

  std::vector<std::string> args(argv + 1, argv + argc);
  std::string role;
  if (!args.empty() && (args.front() == "xray" || args.front() == "sing-box")) {
    role = args.front();
    args.erase(args.begin());
  } else {
    const std::string name = baseName(argv[0]);
    role = name.find("sing-box") != std::string::npos ? "sing-box"
           : name.find("xray") != std::string::npos   ? "xray"
                                                      : "";
  }
  if (role.empty()) {
    writeLine(true, "fake core: call me xray or sing-box");
    return 2;
  }

  // TERM and INT are taken by one thread, which ends the program at once with code 0. With
  // KELMO_FAKE_CORE_IGNORE_TERM set, TERM (also the one of its parent's death) is ignored: a core
  // that only KILL ends.
  const char *ignoreTerm = std::getenv("KELMO_FAKE_CORE_IGNORE_TERM");
  sigset_t signals;
  sigemptyset(&signals);
  if (ignoreTerm && *ignoreTerm)
    std::signal(SIGTERM, SIG_IGN);
  else
    sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals] {
    int received = 0;
    sigwait(&signals, &received);
    exitNow(0);
  }).detach();

  if (args.empty()) usage(role);
  const std::string command = args.front();
  if (command == "version") {
    writeLine(false, role == "xray" ? "Xray 26.7.28 (fake core)" : "sing-box version 1.13.2 (fake core)");
    exitNow(0);
  }
  std::string configPath;
  bool testOnly = false;
  bool colour = true;
  for (size_t i = 1; i < args.size(); ++i) {
    if ((args[i] == "-c" || args[i] == "-config" || args[i] == "--config") && i + 1 < args.size()) {
      configPath = args[++i];
    } else if (args[i] == "-test") {
      testOnly = true;
    } else if (args[i] == "--disable-color") {
      colour = false;
    }
  }
  const bool check = role == "sing-box" && command == "check";
  if ((command != "run" && !check) || configPath.empty()) usage(role);

  const char *scenarioPath = std::getenv("KELMO_FAKE_CORE_SCENARIO");
  Scenario scenario(scenarioPath && *scenarioPath ? scenarioPath : dirName(configPath) + "/fake_core_scenario.json",
                    role);

  std::ifstream in(configPath);
  const auto fatalSingBox = [colour](const std::string &message) {
    writeLine(true, (colour ? "\x1b[31mFATAL\x1b[0m[0000] " : "FATAL[0000] ") + message);
    exitNow(1);
  };
  const std::string xrayFailure = "Failed to start: main: failed to load config files: [" + configPath + "] > ";
  if (!in) {
    if (role == "xray") {
      writeLine(false, xrayFailure + "open " + configPath + ": no such file or directory");
      exitNow(23);
    }
    fatalSingBox("read config at " + configPath + ": open " + configPath + ": no such file or directory");
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Json config = Json::parse(text, nullptr, false);
  if (!config.is_object()) {
    if (role == "xray") {
      writeLine(false, xrayFailure + "infra/conf/serial: failed to decode JSON config");
      exitNow(23);
    }
    fatalSingBox("decode config at " + configPath + ": invalid character");
  }
  if (role == "xray") runXray(configPath, config, scenario, testOnly);
  runSingBox(configPath, config, scenario, check, colour);
}
