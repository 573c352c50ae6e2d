// The fake Xray core on Windows, for the client's check under wine. Started as `xray.exe run -c FILE`,
// it reads the configuration as the real core would, binds the "socks-in" port (connections are
// accepted and closed) and relays every TCP connection on the "api-in" port to the control API of a
// fake core running elsewhere, named by KELMO_FAKE_CORE_CONTROL (host:port): the control API is gRPC,
// and no gRPC server exists for this build, so the Linux fake core answers the calls and this one
// carries the bytes. A configuration it cannot use prints "Failed to start: …" on standard output and
// exits with 23, as the real core does. Ctrl+C/Break, closing its console, WM_CLOSE posted to its main
// thread (how a Qt parent terminates a console child) end it at once with code 0.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::json;

struct ConfigError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void say(const std::string &line, FILE *stream = stdout) {
  std::fputs(line.c_str(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

[[noreturn]] void exitNow(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  ExitProcess(UINT(code));
}

struct Inbound {
  std::string tag;
  int port = 0;
};

// The inbounds the client relies on; what the real core would refuse is refused.
std::vector<Inbound> readInbounds(const Json &config) {
  if (!config.is_object()) throw ConfigError("infra/conf/serial: failed to decode JSON config");
  const auto inbounds = config.find("inbounds");
  if (inbounds == config.end() || !inbounds->is_array()) throw ConfigError("infra/conf: no inbounds");
  std::vector<Inbound> out;
  for (const Json &in : *inbounds) {
    if (!in.is_object()) throw ConfigError("infra/conf: inbounds must hold objects");
    const auto port = in.find("port");
    if (port == in.end() || !port->is_number_integer() || port->get<int>() <= 0 || port->get<int>() > 65535)
      throw ConfigError("infra/conf: failed to parse inbound.port: json: cannot unmarshal into Go value");
    const std::string listen = in.value("listen", std::string("0.0.0.0"));
    const std::string tag = in.value("tag", std::string());
    // The fake never opens anything beyond loopback.
    if (listen != "127.0.0.1") throw ConfigError("fake core: inbound " + tag + " must listen on 127.0.0.1");
    out.push_back({tag, port->get<int>()});
  }
  return out;
}

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(u_short(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A listening socket on 127.0.0.1:port that no other program may share, or INVALID_SOCKET.
SOCKET listenOn(int port) {
  SOCKET fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (fd == INVALID_SOCKET) return fd;
  BOOL exclusive = TRUE;
  ::setsockopt(fd, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&exclusive), sizeof exclusive);
  const sockaddr_in address = loopback(port);
  if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
    ::closesocket(fd);
    return INVALID_SOCKET;
  }
  return fd;
}

// host:port of the relayed control API.
std::optional<sockaddr_in> controlTarget() {
  const char *value = std::getenv("KELMO_FAKE_CORE_CONTROL");
  if (!value) return std::nullopt;
  const std::string text(value);
  const auto colon = text.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  const int port = std::atoi(text.c_str() + colon + 1);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(u_short(port));
  if (port <= 0 || port > 65535 || ::inet_pton(AF_INET, text.substr(0, colon).c_str(), &address.sin_addr) != 1)
    return std::nullopt;
  return address;
}

// Copies from one socket to the other until `from` ends, then passes the end on.
void pump(SOCKET from, SOCKET to) {
  char buffer[16384];
  for (;;) {
    const int got = ::recv(from, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    for (int sent = 0; sent < got;) {
      const int wrote = ::send(to, buffer + sent, got - sent, 0);
      if (wrote <= 0) {
        ::shutdown(from, SD_BOTH);
        return;
      }
      sent += wrote;
    }
  }
  ::shutdown(to, SD_SEND);
}

void relay(SOCKET client, sockaddr_in target) {
  SOCKET upstream = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (upstream == INVALID_SOCKET ||
      ::connect(upstream, reinterpret_cast<const sockaddr *>(&target), sizeof target) != 0) {
    if (upstream != INVALID_SOCKET) ::closesocket(upstream);
    ::closesocket(client);
    return;
  }
  std::thread back(pump, upstream, client);
  pump(client, upstream);
  back.join();
  ::closesocket(upstream);
  ::closesocket(client);
}

BOOL WINAPI onConsoleEvent(DWORD) { exitNow(0); }

}  // namespace

int main(int argc, char **argv) {
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  // The thread's message queue exists before anyone can post WM_CLOSE to it.
  MSG message;
  PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);

  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args.front() == "version") {
    say("Xray 26.7.28 (fake core)");
    return 0;
  }
  std::string configPath;
  bool testOnly = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if ((args[i] == "-c" || args[i] == "-config" || args[i] == "--config") && i + 1 < args.size())
      configPath = args[++i];
    else if (args[i] == "-test")
      testOnly = true;
  }
  if (args.empty() || args.front() != "run" || configPath.empty()) {
    say("usage: xray run -c FILE", stderr);
    return 2;
  }

  const std::string failure = "Failed to start: main: failed to load config files: [" + configPath + "] > ";
  std::ifstream in(configPath, std::ios::binary);
  if (!in) {
    say(failure + "open " + configPath + ": The system cannot find the file specified.");
    exitNow(23);
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<Inbound> inbounds;
  try {
    inbounds = readInbounds(Json::parse(text, nullptr, false));
  } catch (const std::exception &error) {
    say(failure + error.what());
    exitNow(23);
  }
  if (testOnly) {
    say("Configuration OK.");
    return 0;
  }
  const std::optional<sockaddr_in> target = controlTarget();
  if (!target) {
    say(failure + "fake core: KELMO_FAKE_CORE_CONTROL names no 127.0.0.1:PORT to relay the control API to");
    exitNow(23);
  }
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
    say("Failed to start: fake core: no sockets");
    exitNow(23);
  }
  say("Xray 26.7.28 (fake core) Custom (go1.25 windows/amd64)");

  for (const Inbound &inbound : inbounds) {
    if (inbound.tag != "api-in" && inbound.tag != "socks-in") continue;
    const SOCKET fd = listenOn(inbound.port);
    if (fd == INVALID_SOCKET) {
      const std::string port = std::to_string(inbound.port);
      say("Failed to start: main: failed to start server > app/proxyman/inbound: failed to listen TCP on " + port +
          " > listen tcp 127.0.0.1:" + port + ": bind: Only one usage of each socket address is normally permitted.");
      exitNow(23);
    }
    const bool control = inbound.tag == "api-in";
    std::thread([fd, control, to = *target] {
      for (;;) {
        const SOCKET client = ::accept(fd, nullptr, nullptr);
        if (client == INVALID_SOCKET) continue;
        if (control)
          std::thread(relay, client, to).detach();
        else
          ::closesocket(client);
      }
    }).detach();
  }
  say("[Warning] core: Xray 26.7.28 started");

  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_CLOSE) break;
    DispatchMessageW(&message);
  }
  exitNow(0);
}
