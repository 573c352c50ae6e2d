// The client's own time from connect() to the state `connect`, without the fixed one-second pause
// that lets the cores open their ports: ports, both configuration files, the stale-adapter check,
// starting both cores under the job. Cores: the test fake core. Goal: 50 ms or less.
#include "base/log.h"
#include "base/preferences.h"
#include "engine/connection_provider.h"
#include "engine/dll.h"
#include "engine/net_adapters.h"
#include "support/fake_core_process.h"
#include "support/native_library.h"
#include "support/quiet_adapters.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

// The pause is left out by running with none: a coarse one-second timer alone may be off by 50 ms.
constexpr std::chrono::milliseconds kPause{0};

void connectToConnected(benchmark::State &state) {
  QTemporaryDir base, data;
  installNativeLibrary(base.path());
  FakeCoreProcess::installAs(base.filePath(QStringLiteral("lib_win")));
  Log::setDocumentsFolder(data.path());
  Preferences preferences(data.path());
  Dll dll(base.path());
  NetAdapters adapters(quietAdapterOptions());
  ConnectionProvider provider({preferences, dll, adapters, base.path(), QStringLiteral("http://127.0.0.1:9/")},
                              ConnectionTiming{std::chrono::hours(1), kPause, std::chrono::milliseconds(500)});
  auto key = std::make_shared<VpnKeyNew>();
  key->id = QStringLiteral("bench");
  for (int i = 0; i < 20; ++i) {
    key->vlessStatics << *VlessStaticNew::fromStaticLink(
        QStringLiteral("vless://0b8f4a3e-5a61-4c1e-9d0a-5b1f6e2c7d11@10.0.0.%1:443?security=reality&sni=www.example.com"
                       "&pbk=PBK&sid=ab12&fp=chrome&type=tcp#Germany %1")
            .arg(i + 1));
  }
  // A real event loop, woken by the provider itself (a polling wait would add its own sleeps).
  auto runUntil = [&](ConnectionProviderState wanted) {
    QEventLoop loop;
    QObject::connect(&provider, &ConnectionProvider::changed, &loop, [&] {
      if (provider.state() == wanted || provider.errorMessage()) loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    return provider.state() == wanted;
  };
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    provider.connect(key);
    if (!runUntil(ConnectionProviderState::connect)) {
      state.SkipWithError("no connection");
      break;
    }
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    provider.disconnect();
    runUntil(ConnectionProviderState::disconnect);
  }
  Log::setDocumentsFolder({});
}
BENCHMARK(connectToConnected)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
