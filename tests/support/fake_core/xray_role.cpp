// The fake core as Xray: the configuration checks that matter to the client, the control API and
// the local proxy port.
#include "fake_core.h"

#include "observatory.grpc.pb.h"
#include "routing.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fake_core {
namespace {

namespace routing = xray::app::router::command;
namespace observatory = xray::core::app::observatory::command;

// Delay reported for any probe that is not alive, in the observatory answer and as the Probe
// default; principleTarget skips dead probes, so this value never wins a leastPing choice.
constexpr int64_t kDeadDelay = 99999999;

// Thrown by the config readers; runXray catches any std::exception, prints what() after its
// failure prefix and exits with 23.
struct ConfigError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A missing member yields a static null Json, so callers test is_string() or is_object() before
// use, and looping over it visits nothing. find() on a value that is not an object finds nothing,
// so such values also pass as absent.
const Json &member(const Json &object, const char *name, Json::value_t type, const std::string &where) {
  static const Json absent;
  const auto it = object.find(name);
  if (it == object.end()) return absent;
  // is_number_integer() is true for signed and unsigned integers, and nlohmann parses non-negative
  // numbers as unsigned, so a port of 1080 passes while 1080.5 or "1080" throws.
  const bool numberWanted = type == Json::value_t::number_integer;
  // For example a string port gives "infra/conf: failed to parse inbound.port: json: cannot
  // unmarshal string into Go value".
  if (numberWanted ? !it->is_number_integer() : it->type() != type)
    throw ConfigError("infra/conf: failed to parse " + where + "." + name + ": json: cannot unmarshal " +
                      std::string(it->type_name()) + " into Go value");
  return *it;
}

// An absent array gives an empty vector; any element that is not a string throws.
std::vector<std::string> strings(const Json &object, const char *name, const std::string &where) {
  std::vector<std::string> out;
  for (const Json &item : member(object, name, Json::value_t::array, where)) {
    if (!item.is_string()) throw ConfigError("infra/conf: " + where + "." + name + " must hold strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Fields keep their defaults when the config omits them: empty tag, port 0.
struct Inbound {
  std::string tag;
  std::string listen;
  int port = 0;
};

// outbounds holds the outbound tags in config order, with "" for untagged ones; balancers maps a
// balancer tag to its selector prefixes; subjects holds the observatory's subjectSelector
// prefixes.
struct Layout {
  std::vector<Inbound> inbounds;
  std::vector<std::string> outbounds;
  std::map<std::string, std::vector<std::string>> balancers;
  std::vector<std::string> subjects;
};

// Reads what the fake needs and refuses what the real core refuses (wrong value types and the
// combinations it cannot start with).
Layout readLayout(const Json &config) {
  Layout layout;
  for (const Json &in : member(config, "inbounds", Json::value_t::array, "config")) {
    if (!in.is_object()) throw ConfigError("infra/conf: inbounds must hold objects");
    Inbound inbound;
    const Json &tag = member(in, "tag", Json::value_t::string, "inbound");
    inbound.tag = tag.is_string() ? tag.get<std::string>() : "";
    const Json &listen = member(in, "listen", Json::value_t::string, "inbound");
    inbound.listen = listen.is_string() ? listen.get<std::string>() : "0.0.0.0";
    const Json &port = member(in, "port", Json::value_t::number_integer, "inbound");
    inbound.port = port.is_number_integer() ? port.get<int>() : 0;
    // The protocol and settings.udp are only type-checked; their values are not kept.
    member(in, "protocol", Json::value_t::string, "inbound");
    if (const auto settings = in.find("settings"); settings != in.end() && settings->is_object())
      member(*settings, "udp", Json::value_t::boolean, "inbound.settings");
    layout.inbounds.push_back(inbound);
  }
  for (const Json &out : member(config, "outbounds", Json::value_t::array, "config")) {
    if (!out.is_object()) throw ConfigError("infra/conf: outbounds must hold objects");
    const Json &tag = member(out, "tag", Json::value_t::string, "outbound");
    layout.outbounds.push_back(tag.is_string() ? tag.get<std::string>() : "");
    // The tag goes into every later error message for this outbound.
    const std::string where = "outbound " + layout.outbounds.back();
    // A missing protocol comes back as null, which is not "vless", so only VLESS outbounds get
    // their settings checked.
    if (member(out, "protocol", Json::value_t::string, where) != "vless") continue;
    const Json &settings = member(out, "settings", Json::value_t::object, where);
    for (const Json &server : member(settings, "vnext", Json::value_t::array, where)) {
      member(server, "port", Json::value_t::number_integer, where);
      for (const Json &user : member(server, "users", Json::value_t::array, where)) {
        const Json &encryption = member(user, "encryption", Json::value_t::string, where);
        // A missing, non-string or empty encryption all end in the same error.
        if (!encryption.is_string() || encryption.get<std::string>().empty())
          throw ConfigError("proxy/vless/outbound: VLESS users: please add/set \"encryption\":\"none\"");
      }
    }
    const Json &stream = member(out, "streamSettings", Json::value_t::object, where);
    if (stream.is_object()) {
      // value() throws nlohmann's type_error when security is present but not a string; runXray
      // catches that too and exits with 23.
      const std::string security = stream.value("security", std::string());
      const std::string network = stream.value("network", std::string());
      if (security == "reality" && network == "ws")
        throw ConfigError("infra/conf: REALITY only supports RAW, XHTTP and gRPC for now");
      const Json &tls = member(stream, "tlsSettings", Json::value_t::object, where);
      if (tls.is_object() && tls.value("allowInsecure", false))
        throw ConfigError("infra/conf: \"allowInsecure\" is no longer supported");
      const Json &xhttp = member(stream, "xhttpSettings", Json::value_t::object, where);
      if (xhttp.is_object()) {
        // Only the integer type of these three members is checked; their values are ignored.
        for (const char *name : {"scMaxConcurrentPosts", "scMaxEachPostBytes", "scMinPostsIntervalMs"})
          member(xhttp, name, Json::value_t::number_integer, where);
      }
    }
    const Json &mux = member(out, "mux", Json::value_t::object, where);
    if (mux.is_object()) member(mux, "concurrency", Json::value_t::number_integer, where);
  }
  const Json &routingConfig = member(config, "routing", Json::value_t::object, "config");
  if (routingConfig.is_object()) {
    for (const Json &balancer : member(routingConfig, "balancers", Json::value_t::array, "routing")) {
      const Json &tagMember = member(balancer, "tag", Json::value_t::string, "balancer");
      const std::string tag = tagMember.is_string() ? tagMember.get<std::string>() : "";
      // A later balancer with the same tag replaces an earlier one, and untagged balancers all
      // share the key "".
      layout.balancers[tag] = strings(balancer, "selector", "balancer " + tag);
    }
  }
  const Json &observatoryConfig = member(config, "observatory", Json::value_t::object, "config");
  if (observatoryConfig.is_object()) layout.subjects = strings(observatoryConfig, "subjectSelector", "observatory");
  // The api section is only type-checked.
  member(config, "api", Json::value_t::object, "config");
  // This check runs after all parsing, so a type error anywhere in the config is reported before a
  // bad listen address.
  for (const Inbound &inbound : layout.inbounds) {
    // The fake never opens anything beyond loopback.
    if (inbound.listen != "127.0.0.1")
      throw ConfigError("fake core: inbound " + inbound.tag + " must listen on 127.0.0.1");
  }
  return layout;
}

// Prefix match: selector "proxy" matches "proxy" and "proxy-a" but not "a-proxy"; an empty
// selector string matches every tag and an empty list matches none.
bool matchesAny(const std::string &tag, const std::vector<std::string> &selectors) {
  for (const std::string &selector : selectors) {
    if (tag.compare(0, selector.size(), selector) == 0) return true;
  }
  return false;
}

struct Probe {
  bool alive = false;
  int64_t delay = kDeadDelay;
};

// Shared by both gRPC services. The layout is fixed at construction; only the override map
// changes, under _mutex. observations() reads the scenario section anew on every call instead of
// caching it.
class Core {
 public:
  Core(Layout layout, Scenario &scenario) : _layout(std::move(layout)), _scenario(scenario) {}

  Scenario &scenario() { return _scenario; }

  // The observatory's results: nothing until the first round is over, then one per subject.
  std::vector<std::pair<std::string, Probe>> observations() {
    const Json section = _scenario.section();
    std::vector<std::pair<std::string, Probe>> out;
    // Until elapsedMs() reaches firstRoundAfterMs the list is empty: with 3000, a query at 1200
    // gets nothing.
    if (elapsedMs() < section.value("firstRoundAfterMs", int64_t(0))) return out;
    const Json outbounds = section.value("outbounds", Json::object());
    const Json fallback = section.value("default", Json::object());
    for (const std::string &tag : _layout.outbounds) {
      if (!matchesAny(tag, _layout.subjects)) continue;
      // An outbound with no entry of its own takes the "default" entry.
      const Json &entry = outbounds.contains(tag) ? outbounds[tag] : fallback;
      Probe probe;
      // An entry that is not an object counts as dead; an alive entry without "delay" reports 0.
      probe.alive = entry.is_object() && entry.value("alive", false);
      probe.delay = probe.alive ? entry.value("delay", int64_t(0)) : kDeadDelay;
      out.emplace_back(tag, probe);
    }
    return out;
  }

  bool hasBalancer(const std::string &tag) const { return _layout.balancers.count(tag) != 0; }

  // leastPing: the alive candidate with the lowest delay, "" while none has been seen alive.
  std::string principleTarget(const std::string &balancer) {
    // at() throws for an unknown balancer; GetBalancerInfo checks hasBalancer first.
    const std::vector<std::string> &selector = _layout.balancers.at(balancer);
    std::string best;
    std::optional<int64_t> bestDelay;
    for (const auto &[tag, probe] : observations()) {
      if (!probe.alive || !matchesAny(tag, selector)) continue;
      // The strict comparison keeps the earlier outbound on a tie: delays a=120, b=80, c=80 pick
      // b.
      if (!bestDelay || probe.delay < *bestDelay) {
        best = tag;
        bestDelay = probe.delay;
      }
    }
    return best;
  }

  std::string overrideOf(const std::string &balancer) {
    std::lock_guard lock(_mutex);
    const auto it = _overrides.find(balancer);
    // "" when the balancer was never overridden; an override set to "" reads back the same.
    return it == _overrides.end() ? std::string() : it->second;
  }

  void setOverride(const std::string &balancer, const std::string &target) {
    std::lock_guard lock(_mutex);
    _overrides[balancer] = target;
  }

 private:
  const Layout _layout;
  Scenario &_scenario;
  std::mutex _mutex;
  std::map<std::string, std::string> _overrides;
};

class RoutingService final : public routing::RoutingService::Service {
 public:
  explicit RoutingService(Core &core) : _core(core) {}

  grpc::Status GetBalancerInfo(grpc::ServerContext *, const routing::GetBalancerInfoRequest *request,
                               routing::GetBalancerInfoResponse *response) override {
    // The call is recorded before the tag is checked, so requests for unknown balancers appear in
    // the log too.
    _core.scenario().record({{"method", "GetBalancerInfo"}, {"tag", request->tag()}});
    if (!_core.hasBalancer(request->tag())) return grpc::Status(grpc::StatusCode::UNKNOWN, "cannot find tag");
    routing::BalancerMsg *balancer = response->mutable_balancer();
    balancer->mutable_override()->set_target(_core.overrideOf(request->tag()));
    // Exactly one principle tag is always added, "" while no candidate is alive.
    balancer->mutable_principle_target()->add_tag(_core.principleTarget(request->tag()));
    return grpc::Status::OK;
  }

  grpc::Status OverrideBalancerTarget(grpc::ServerContext *, const routing::OverrideBalancerTargetRequest *request,
                                      routing::OverrideBalancerTargetResponse *) override {
    _core.scenario().record(
        {{"method", "OverrideBalancerTarget"}, {"balancerTag", request->balancertag()}, {"target", request->target()}});
    if (!_core.hasBalancer(request->balancertag()))
      return grpc::Status(grpc::StatusCode::UNKNOWN, "cannot find tag");
    // Calls are served concurrently, as by the real core: a slow override lets a later read overtake it.
    const int64_t takesMs = _core.scenario().section().value("overrideTakesMs", int64_t(0));
    if (takesMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(takesMs));
    // The override is stored only after the sleep, so a GetBalancerInfo served meanwhile still
    // returns the previous target.
    _core.setOverride(request->balancertag(), request->target());
    return grpc::Status::OK;
  }

 private:
  Core &_core;
};

class ObservatoryService final : public observatory::ObservatoryService::Service {
 public:
  explicit ObservatoryService(Core &core) : _core(core) {}

  grpc::Status GetOutboundStatus(grpc::ServerContext *, const observatory::GetOutboundStatusRequest *,
                                 observatory::GetOutboundStatusResponse *response) override {
    _core.scenario().record({{"method", "GetOutboundStatus"}});
    // Wall-clock seconds, shared by every entry of this answer.
    const int64_t now = int64_t(::time(nullptr));
    for (const auto &[tag, probe] : _core.observations()) {
      observatory::OutboundStatus *status = response->mutable_status()->add_status();
      status->set_outbound_tag(tag);
      status->set_alive(probe.alive);
      status->set_delay(probe.delay);
      status->set_last_try_time(now);
      if (probe.alive) {
        status->set_last_seen_time(now);
      } else {
        status->set_last_error_reason("fake core: the scenario marks this outbound dead");
      }
    }
    return grpc::Status::OK;
  }

 private:
  Core &_core;
};

// Binds a loopback TCP port the way the core's inbounds do; connections are accepted and closed.
bool listenLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return false;
  }
  // The accept loop runs detached for the rest of the process and closes each connection at once.
  std::thread([fd] {
    for (;;) {
      const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) ::close(client);
    }
  }).detach();
  return true;
}

}  // namespace

// Order: parse the config, stop there for testOnly, print the banner, bind every inbound, then
// hand over to the scenario. Any parse or bind failure prints one line and exits with 23 before
// the "started" line.
void runXray(const std::string &configPath, const Json &config, Scenario &scenario, bool testOnly) {
  const std::string failure = "Failed to start: main: failed to load config files: [" + configPath + "] > ";
  Layout layout;
  try {
    layout = readLayout(config);
  } catch (const std::exception &error) {
    writeLine(false, failure + error.what());
    exitNow(23);
  }
  // With testOnly nothing is bound and the exit code is 0.
  if (testOnly) {
    writeLine(false, "Configuration OK.");
    exitNow(0);
  }
  writeLine(false, "Xray 26.7.28 (fake core) Custom (go1.25 linux/amd64)");

  // The services are static so they stay valid for the gRPC server that holds pointers to them.
  static Core *core = new Core(layout, scenario);  // lives until the program exits
  static RoutingService routingService(*core);
  static ObservatoryService observatoryService(*core);
  std::unique_ptr<grpc::Server> server;
  for (const Inbound &inbound : layout.inbounds) {
    const std::string address = "127.0.0.1:" + std::to_string(inbound.port);
    const std::string cannotListen = "Failed to start: main: failed to start server > app/proxyman/inbound: "
                                     "failed to listen TCP on " + std::to_string(inbound.port) +
                                     " > listen tcp " + address + ": bind: address already in use";
    // Only the inbound tagged "api-in" serves the control API; every other inbound gets a plain
    // accept-and-close listener.
    if (inbound.tag == "api-in") {
      grpc::ServerBuilder builder;
      int boundPort = 0;
      // Port reuse is disabled so a port already bound elsewhere makes this bind fail instead of
      // being shared.
      builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
      builder.AddListeningPort(address, grpc::InsecureServerCredentials(), &boundPort);
      builder.RegisterService(&routingService);
      builder.RegisterService(&observatoryService);
      server = builder.BuildAndStart();
      // boundPort stays 0 when the address could not be bound, which BuildAndStart alone may not
      // show.
      if (!server || boundPort == 0) {
        writeLine(false, cannotListen);
        exitNow(23);
      }
    } else if (!listenLoopback(inbound.port)) {
      writeLine(false, cannotListen);
      exitNow(23);
    }
  }
  writeLine(false, "[Warning] core: Xray 26.7.28 started");
  scenario.runForever();
}

}  // namespace fake_core
