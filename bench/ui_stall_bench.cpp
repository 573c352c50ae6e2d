// The window's longest stall (the longest time its event loop takes no turn) while the client does
// work that grows with the user's data, with a subscription of 10,000 entries: the start-up over a
// store that holds it (from the first frame until the entries are in; the time to build the window
// is printed beside it), a refresh of it served by a loopback HTTPS peer (download, extraction, store
// write), and a connect of it (the fake core plays Xray and sing-box). Goal: every stall under 16 ms.
//   kelmo_ui_stall_bench [--entries=N] [benchmark options]
#include "app/app_holders.h"
#include "base/log.h"
#include "base/preferences.h"
#include "engine/connection_provider.h"
#include "engine/dll.h"
#include "engine/net_adapters.h"
#include "keys/vpn_keys_provider.h"
#include "ui/kit/fonts.h"
#include "ui/shell/startup.h"
#include "support/fake_core_process.h"
#include "support/free_port.h"
#include "support/https_peer.h"
#include "support/native_library.h"
#include "support/quiet_adapters.h"
#include "stall_watch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <map>
#include <memory>

namespace {

int entries = 10000;

std::map<std::string, double> longest;

void report(benchmark::State &state, const std::string &name, double ms) {
  state.SetIterationTime(ms / 1000);
  longest[name] = std::max(longest[name], ms);
}

QString link(int i) {
  const char *const places[] = {"Germany", "Netherlands", "Finland", "Poland", "France", "Sweden", "Latvia", "Turkey"};
  const QString number = QString::number(i);
  return QStringLiteral("vless://2f0b7c0e-5a3d-4c1e-9d1e-6b8a1c2d3e4f@h") + number +
         QStringLiteral(".example:443?security=reality&sni=www.example.com&fp=chrome"
                        "&pbk=Q9z1sGkQvG0rj0l0nQ5zV6dZ2E7Yk3b9cWd8uXfHnA&sid=ab12&type=tcp&flow=xtls-rprx-vision#") +
         QLatin1String(places[i % 8]) + QStringLiteral("%20") + number;
}

QString body() {
  QStringList links;
  for (int i = 1; i <= entries; ++i) links << link(i);
  return QString::fromLatin1(links.join(QLatin1Char('\n')).toUtf8().toBase64());
}

VpnKeyPtr subscriptionKey(const QString &subscriptionLink) {
  auto key = std::make_shared<VpnKeyNew>(*VpnKeyNew::extractFromText(body(), subscriptionLink));
  key->title = QStringLiteral("Subscription");
  return key;
}

// A store of three keys, as the start-up benchmark's: two pasted links and the subscription.
void writeStore(const QString &directory, const QString &subscriptionLink) {
  QList<VpnKeyPtr> keys;
  for (int i : {901, 902}) {
    auto key = std::make_shared<VpnKeyNew>(*VpnKeyNew::extractFromText(link(i), std::nullopt));
    key->title = QStringLiteral("Key %1").arg(i);
    keys << key;
  }
  keys << subscriptionKey(subscriptionLink);
  Preferences(directory).setUtf8(Preferences::kVpnKeysNew, VpnKeyNew::jsonTextOf(keys));
}

bool runUntil(const std::function<bool()> &done) { return ::runUntil(done, 60000); }

Settings offline() {
  Settings settings = Settings::builtIn();
  const QString closed = QStringLiteral("https://127.0.0.1:%1").arg(closedLoopbackPort());
  settings.apiBaseUrls = QStringList(3, closed + QStringLiteral("/api/"));
  settings.adminApiBaseUrl = closed + QStringLiteral("/api");
  settings.connectivityCheckUrl = closed + QStringLiteral("/generate_204");
  settings.reserveDownloadBaseUrl = closed + QStringLiteral("/reserve/");
  return settings;
}

void startUp(benchmark::State &state) {
  QTemporaryDir base, data, documents;
  writeStore(data.path(), QStringLiteral("https://subscription.invalid/sub/1"));
  Log::setDocumentsFolder(documents.path());
  double build = 0;
  for (auto _ : state) {
    Startup::Options options;
    options.context.baseDirectory = base.path();
    options.context.preferencesDirectory = data.path();
    options.context.settings = offline();
    options.holders.keys = VpnKeysProvider::Timing{std::chrono::hours(1), std::chrono::hours(1)};
    auto startup = std::make_unique<Startup>(options);
    QElapsedTimer timer;
    timer.start();
    startup->run();
    build = std::max(build, double(timer.nsecsElapsed()) / 1e6);
    StallWatch watch;
    VpnKeysProvider &keys = startup->holders().vpnKeysProvider;
    if (!runUntil([&] { return keys.isLoaded(); })) state.SkipWithError("the entries did not come");
    runFor(100);
    report(state, "start-up, from the window until the entries are in", watch.longestMs());
  }
  state.counters["window_built_ms"] = build;
  Log::setDocumentsFolder({});
}
BENCHMARK(startUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void refresh(benchmark::State &state) {
  HttpsPeer peer;
  // Not a text type: the peer would compress the body for the client (brotli: seconds at this size).
  peer.setReply(QStringLiteral("/sub"), HttpsPeer::Reply{200, body().toLatin1(), "application/octet-stream"});
  QTemporaryDir data, documents;
  Log::setDocumentsFolder(documents.path());
  // The service's domains are not known: its mirrors (here the peer) serve the link.
  VpnKeyNew::ExtractOptions extract{QStringList{QStringLiteral("127.0.0.1")}};
  for (auto _ : state) {
    writeStore(data.path(), peer.url(QStringLiteral("/sub")));
    Preferences preferences(data.path());
    VpnKeysProvider keys(preferences, extract, VpnKeysProvider::Timing{std::chrono::milliseconds(300), std::chrono::hours(1)});
    if (!runUntil([&] { return keys.isLoaded(); })) state.SkipWithError("the entries did not come");
    const VpnKeyPtr before = keys.vpnKeys().back();
    StallWatch watch;
    if (!runUntil([&] { return keys.vpnKeys().back() != before && !keys.isSaving(); }))
      state.SkipWithError("no refresh");
    report(state, "refresh of the subscription from a loopback HTTPS peer", watch.longestMs());
  }
  Log::setDocumentsFolder({});
}
BENCHMARK(refresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void connectKey(benchmark::State &state) {
  QTemporaryDir base, data;
  installNativeLibrary(base.path());
  FakeCoreProcess::installAs(base.filePath(QStringLiteral("lib_win")));
  Log::setDocumentsFolder(data.path());
  Preferences preferences(data.path());
  Dll dll(base.path());
  NetAdapters adapters(quietAdapterOptions());
  // The client's own pause between the cores' start and the first readings (a second).
  ConnectionProvider provider({preferences, dll, adapters, base.path(), QStringLiteral("http://127.0.0.1:9/")},
                              ConnectionTiming{std::chrono::hours(1), std::chrono::milliseconds(1000), std::chrono::milliseconds(500)});
  const VpnKeyPtr key = subscriptionKey(QStringLiteral("https://subscription.invalid/sub/1"));
  for (auto _ : state) {
    StallWatch watch;
    provider.connect(key);
    if (!runUntil([&] { return provider.state() == ConnectionProviderState::connect || provider.errorMessage(); }) ||
        provider.errorMessage())
      state.SkipWithError("no connection");
    // The first readings and the sorting of the entries follow the connect.
    runFor(200);
    report(state, "connect", watch.longestMs());
    provider.disconnect();
    runUntil([&] { return provider.state() == ConnectionProviderState::disconnect; });
  }
  Log::setDocumentsFolder({});
}
BENCHMARK(connectKey)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--entries=", 10) == 0) entries = std::atoi(argv[i] + 10);
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  qputenv("GSETTINGS_BACKEND", "keyfile");
  QApplication app(argc, argv);
  Fonts::registerFonts();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::cout << "\nThe longest stall of the window, " << entries << " entries (goal: under 16 ms):\n";
  for (const auto &[name, ms] : longest)
    std::cout << "  " << name << ": " << ms << " ms -> " << (ms < 16 ? "met" : "NOT met") << "\n";
  return 0;
}
