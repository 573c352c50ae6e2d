// The fake core as sing-box: the strict configuration reader and the clash API.
#include "fake_core.h"

#include <httplib.h>

#include <initializer_list>
#include <set>
#include <stdexcept>
#include <thread>

#include <sys/socket.h>

namespace fake_core {
namespace {

struct ConfigError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using Keys = std::set<std::string>;

const Keys kDial = {"detour", "bind_interface", "inet4_bind_address", "inet6_bind_address", "routing_mark",
                    "reuse_addr", "connect_timeout", "tcp_fast_open", "tcp_multi_path", "udp_fragment",
                    "domain_strategy", "fallback_delay", "domain_resolver", "network_strategy", "network_type",
                    "fallback_network_type"};

Keys with(Keys base, std::initializer_list<const char *> more) {
  for (const char *key : more) base.insert(key);
  return base;
}

// sing-box refuses unknown keys; these are the ones it knows in the objects the client writes.
const Keys kTop = {"log", "dns", "ntp", "certificate", "endpoints", "inbounds", "outbounds", "route", "services",
                   "experimental"};
const Keys kLog = {"disabled", "level", "output", "timestamp"};
const Keys kTun = {"type", "tag", "interface_name", "mtu", "address", "auto_route", "iproute2_table_index",
                   "iproute2_rule_index", "auto_redirect", "auto_redirect_input_mark", "auto_redirect_output_mark",
                   "loopback_address", "strict_route", "route_address", "route_exclude_address",
                   "route_address_set", "route_exclude_address_set", "include_interface", "exclude_interface",
                   "include_uid", "include_uid_range", "exclude_uid", "exclude_uid_range", "include_android_user",
                   "include_package", "exclude_package", "endpoint_independent_nat", "udp_timeout", "stack",
                   "platform", "sniff", "sniff_override_destination", "sniff_timeout", "domain_strategy",
                   "udp_disable_domain_unmapping", "detour"};
const Keys kSocks = with(kDial, {"type", "tag", "server", "server_port", "version", "username", "password",
                                 "network", "udp_over_tcp"});
const Keys kDirect = with(kDial, {"type", "tag", "override_address", "override_port", "proxy_protocol"});
const Keys kRoute = {"rules", "rule_set", "final", "auto_detect_interface", "override_android_vpn",
                     "default_interface", "default_mark", "find_process", "default_domain_resolver",
                     "default_network_strategy", "default_network_type", "default_fallback_network_type",
                     "default_fallback_delay"};
const Keys kRule = {"inbound", "ip_version", "network", "auth_user", "protocol", "client", "domain",
                    "domain_suffix", "domain_keyword", "domain_regex", "source_ip_cidr", "source_ip_is_private",
                    "ip_cidr", "ip_is_private", "source_port", "source_port_range", "port", "port_range",
                    "process_name", "process_path", "process_path_regex", "package_name", "user", "user_id",
                    "clash_mode", "network_type", "network_is_expensive", "network_is_constrained", "wifi_ssid",
                    "wifi_bssid", "rule_set", "rule_set_ip_cidr_match_source", "invert", "action", "outbound",
                    "type", "mode", "rules", "override_address", "override_port", "sniffer", "timeout",
                    "strategy", "server"};
const Keys kExperimental = {"cache_file", "clash_api", "v2ray_api"};
const Keys kClashApi = {"external_controller", "external_ui", "external_ui_download_url",
                        "external_ui_download_detour", "secret", "default_mode", "access_control_allow_origin",
                        "access_control_allow_private_network"};

void checkKeys(const Json &object, const Keys &known, const std::string &where) {
  if (!object.is_object()) throw ConfigError(where + ": json: cannot unmarshal into an object");
  for (const auto &[key, value] : object.items()) {
    if (!known.count(key)) throw ConfigError((where.empty() ? "" : where + ".") + key + ": json: unknown field \"" + key + "\"");
  }
}

void checkType(const Json &object, const char *key, bool ok, const char *goType, const std::string &where) {
  if (object.contains(key) && !ok)
    throw ConfigError(where + "." + key + ": json: cannot unmarshal " + object[key].type_name() +
                      " into Go value of type " + goType);
}

// Checks the configuration and gives the clash API's address ("" when there is none).
std::string readConfig(const Json &config) {
  checkKeys(config, kTop, "");
  if (config.contains("log")) checkKeys(config["log"], kLog, "log");
  const Json inbounds = config.value("inbounds", Json::array());
  for (size_t i = 0; i < inbounds.size(); ++i) {
    const std::string where = "inbounds[" + std::to_string(i) + "]";
    const Json &in = inbounds[i];
    if (in.value("type", std::string()) != "tun") continue;
    checkKeys(in, kTun, where);
    checkType(in, "mtu", in.value("mtu", Json()).is_number_integer(), "uint32", where);
  }
  const Json outbounds = config.value("outbounds", Json::array());
  for (size_t i = 0; i < outbounds.size(); ++i) {
    const std::string where = "outbounds[" + std::to_string(i) + "]";
    const Json &out = outbounds[i];
    const std::string type = out.value("type", std::string());
    if (type == "socks") {
      checkKeys(out, kSocks, where);
      checkType(out, "version", out["version"].is_string(), "string", where);
      checkType(out, "server_port", out["server_port"].is_number_integer(), "uint16", where);
    } else if (type == "direct") {
      checkKeys(out, kDirect, where);
    }
  }
  if (config.contains("route")) {
    const Json &route = config["route"];
    checkKeys(route, kRoute, "route");
    const Json rules = route.value("rules", Json::array());
    for (size_t i = 0; i < rules.size(); ++i) checkKeys(rules[i], kRule, "route.rules[" + std::to_string(i) + "]");
  }
  if (!config.contains("experimental")) return {};
  const Json &experimental = config["experimental"];
  checkKeys(experimental, kExperimental, "experimental");
  if (!experimental.contains("clash_api")) return {};
  const Json &clash = experimental["clash_api"];
  checkKeys(clash, kClashApi, "experimental.clash_api");
  checkType(clash, "external_controller", clash["external_controller"].is_string(), "string",
            "experimental.clash_api");
  return clash.value("external_controller", std::string());
}

Json headersOf(const httplib::Request &request) {
  Json headers = Json::object();
  for (const auto &[name, value] : request.headers) {
    if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT")
      headers[name] = value;
  }
  return headers;
}

}  // namespace

void runSingBox(const std::string &configPath, const Json &config, Scenario &scenario, bool checkOnly,
                bool colour) {
  const auto fatal = [colour](const std::string &message) {
    writeLine(true, (colour ? "\x1b[31mFATAL\x1b[0m[0000] " : "FATAL[0000] ") + message);
    exitNow(1);
  };
  std::string controller;
  try {
    controller = readConfig(config);
  } catch (const std::exception &error) {
    fatal("decode config at " + configPath + ": " + error.what());
  }
  if (checkOnly) exitNow(0);

  static httplib::Server server;
  if (!controller.empty()) {
    const auto colon = controller.rfind(':');
    const std::string host = colon == std::string::npos ? "" : controller.substr(0, colon);
    const int port = colon == std::string::npos ? 0 : std::atoi(controller.c_str() + colon + 1);
    // The fake never opens anything beyond loopback.
    if (host != "127.0.0.1" || port <= 0 || port > 65535)
      fatal("start service: start clash api server: fake core listens on 127.0.0.1 only, not " + controller);
    const auto recordAnd = [&scenario](int status) {
      return [&scenario, status](const httplib::Request &request, httplib::Response &response) {
        scenario.record({{"method", request.method}, {"path", request.path}, {"headers", headersOf(request)},
                         {"body", request.body}, {"status", status}});
        response.status = status;
      };
    };
    // Closing the tracked connections: sing-box answers both spellings with 204 No Content.
    server.Delete("/connections", recordAnd(204));
    server.Delete("/connections/", recordAnd(204));
    server.Get("/", [&scenario](const httplib::Request &request, httplib::Response &response) {
      scenario.record({{"method", request.method}, {"path", request.path}, {"headers", headersOf(request)},
                       {"body", request.body}, {"status", 200}});
      response.set_content(R"({"hello":"clash"})", "application/json");
    });
    server.set_error_handler([&scenario](const httplib::Request &request, httplib::Response &response) {
      scenario.record({{"method", request.method}, {"path", request.path}, {"headers", headersOf(request)},
                       {"body", request.body}, {"status", response.status}});
    });
    // As Go's listeners do: a port whose earlier connections linger in TIME_WAIT can be bound again.
    server.set_socket_options([](int sock) {
      int on = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    if (!server.bind_to_port(host, port))
      fatal("start service: start clash api server: listen tcp " + controller + ": bind: address already in use");
    std::thread([] { server.listen_after_bind(); }).detach();
  }
  // The log goes to standard error only when the configuration names no file for it.
  const Json log = config.value("log", Json::object());
  if (!log.value("disabled", false) && !log.contains("output"))
    writeLine(true, std::string(colour ? "\x1b[36mINFO\x1b[0m" : "INFO") + "[0000] sing-box started (fake core)");
  scenario.runForever();
}

}  // namespace fake_core
