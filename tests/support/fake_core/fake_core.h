#pragma once

// The fake core: started as `xray run -c FILE` or `sing-box run -c FILE` (the role comes from the
// program's name, or from a first argument "xray" / "sing-box"), it behaves the way the real cores
// behave towards the client, on loopback only:
//   xray      reads the configuration, serves RoutingService and ObservatoryService on the "api-in"
//             port and binds the "socks-in" port; a configuration it cannot use prints
//             "Failed to start: …" on standard output and exits with 23;
//   sing-box  checks the configuration's keys, serves the clash API on `external_controller`
//             (DELETE /connections and /connections/ answer 204) and records every request; a
//             configuration it cannot use prints a "FATAL[0000] …" line on standard error (coloured
//             unless --disable-color) and exits with 1.
// Both follow a scenario file that the test may rewrite at any time: KELMO_FAKE_CORE_SCENARIO, or
// "fake_core_scenario.json" beside the configuration. Its members, all optional:
//   { "xray": { "outbounds": { TAG: { "alive": true, "delay": 120 } },   // probe results per tag
//               "default": { "alive": false, "delay": 99999999 },         // for tags not listed
//               "firstRoundAfterMs": 0,      // when the first probe round ends, from the start
//               "overrideTakesMs": 0,        // OverrideBalancerTarget applies and answers this late
//               "requestLog": PATH,          // one JSON line per control call
//               "print": [ { "stream": "stdout"|"stderr", "text": TEXT, "afterMs": 0 } ],
//               "exit": { "code": 23, "afterMs": 0 } },
//     "sing-box": { "requestLog": PATH, "print": [...], "exit": {...} } }
// TERM or INT ends the program at once with code 0, as the real cores do.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace fake_core {

using Json = nlohmann::json;

// Milliseconds since the program started.
int64_t elapsedMs();

// Writes whole lines to standard output or standard error, one writer at a time.
void writeLine(bool toStandardError, const std::string &text);

// Ends the program with `code`, without running destructors (server threads may be mid-call).
[[noreturn]] void exitNow(int code);

// The scenario file, read again on every use so a rewrite by the test counts at once. A file that
// is missing counts as empty; one that does not parse (mid-write) keeps the previous content.
class Scenario {
 public:
  Scenario(std::string path, std::string role) : _path(std::move(path)), _role(std::move(role)) {}
  // This role's section, freshly read.
  Json section();
  // Appends one line to the role's request log, if the scenario names one.
  void record(const Json &entry);
  // Prints due lines and exits when the scenario says so; never returns.
  [[noreturn]] void runForever();

 private:
  std::string _path;
  std::string _role;
  std::mutex _mutex;
  Json _last = Json::object();
};

// The two roles. Each returns only by exiting the program.
[[noreturn]] void runXray(const std::string &configPath, const Json &config, Scenario &scenario, bool testOnly);
[[noreturn]] void runSingBox(const std::string &configPath, const Json &config, Scenario &scenario,
                             bool checkOnly, bool colour);

}  // namespace fake_core
