// The client's own time from connect() to the state `connect`, without the fixed one-second pause
// that lets the cores open their ports: ports, both configuration files, the stale-adapter check,
// starting both cores under the job. Cores: the test fake core. Goal: 50 ms or less.
//
// firstConnect is the first connect of a process, which also brings the control channel up for the
// first time; run it alone so that the process is fresh:
//   kelmo_connect_bench --benchmark_filter=firstConnect
// Besides its time it reports what the process holds once the first readings are in (the resident
// memory and the threads the connect added), and how often it wakes while connected and idle.
#include "base/log.h"
#include "base/preferences.h"
#include "engine/connection_provider.h"
#include "engine/dll.h"
#include "engine/net_adapters.h"
#include "support/await_task.h"
#include "support/fake_core_process.h"
#include "support/native_library.h"
#include "support/quiet_adapters.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

// The pause is left out by running with none: a coarse one-second timer alone may be off by 50 ms.
constexpr std::chrono::milliseconds kPause{0};

// A value of /proc/self/status ("VmRSS", "Threads").
long statusValue(const char *name) {
  QFile file(QStringLiteral("/proc/self/status"));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QByteArray prefix = QByteArray(name) + ':';
  for (const QByteArray &line : file.readAll().split('\n')) {
    if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
  }
  return -1;
}

// Context switches of every thread of the process so far: each is a wake-up.
long wakeUps() {
  long total = 0;
  const QStringList threads = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString &thread : threads) {
    QFile file(QStringLiteral("/proc/self/task/%1/status").arg(thread));
    if (!file.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray &line : file.readAll().split('\n')) {
      if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
        total += line.mid(line.indexOf(':') + 1).trimmed().toLong();
    }
  }
  return total;
}

// Runs the event loop for `period`.
void runFor(std::chrono::milliseconds period) {
  QEventLoop loop;
  QTimer::singleShot(period, &loop, &QEventLoop::quit);
  loop.exec();
}

struct ConnectRig {
  ConnectRig() {
    installNativeLibrary(base.path());
    FakeCoreProcess::installAs(base.filePath(QStringLiteral("lib_win")));
    Log::setDocumentsFolder(data.path());
    key->id = QStringLiteral("bench");
    for (int i = 0; i < 20; ++i) {
      key->vlessStatics << *VlessStaticNew::fromStaticLink(
          QStringLiteral("vless://0b8f4a3e-5a61-4c1e-9d0a-5b1f6e2c7d11@10.0.0.%1:443?security=reality&sni=www.example.com"
                         "&pbk=PBK&sid=ab12&fp=chrome&type=tcp#Germany %1")
              .arg(i + 1));
    }
  }
  ~ConnectRig() { Log::setDocumentsFolder({}); }

  // A real event loop, woken by the provider itself (a polling wait would add its own sleeps).
  bool runUntil(ConnectionProviderState wanted) {
    QEventLoop loop;
    QObject::connect(&provider, &ConnectionProvider::changed, &loop, [&] {
      if (provider.state() == wanted || provider.errorMessage()) loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    return provider.state() == wanted;
  }

  QTemporaryDir base, data;
  Preferences preferences{data.path()};
  Dll dll{base.path()};
  NetAdapters adapters{quietAdapterOptions()};
  ConnectionProvider provider{{preferences, dll, adapters, base.path(), QStringLiteral("http://127.0.0.1:9/")},
                              ConnectionTiming{std::chrono::hours(1), kPause, std::chrono::milliseconds(500)}};
  std::shared_ptr<VpnKeyNew> key = std::make_shared<VpnKeyNew>();
};

void connectToConnected(benchmark::State &state) {
  ConnectRig rig;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    rig.provider.connect(rig.key);
    if (!rig.runUntil(ConnectionProviderState::connect)) {
      state.SkipWithError("no connection");
      break;
    }
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    rig.provider.disconnect();
    rig.runUntil(ConnectionProviderState::disconnect);
  }
}
BENCHMARK(connectToConnected)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void firstConnect(benchmark::State &state) {
  ConnectRig rig;
  const long residentBefore = statusValue("VmRSS");
  const long threadsBefore = statusValue("Threads");
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    rig.provider.connect(rig.key);
    if (!rig.runUntil(ConnectionProviderState::connect)) {
      state.SkipWithError("no connection");
      break;
    }
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
  // Without the pause the first readings (the active location, the pings) are asked for before the
  // core listens; a few health ticks later they have all been answered.
  for (int tick = 0; tick < 3; ++tick) {
    runFor(std::chrono::milliseconds(300));
    awaitTask(rig.provider.healthTick(), std::chrono::seconds(10));
  }
  state.counters["resident_kB_added"] = double(statusValue("VmRSS") - residentBefore);
  state.counters["threads_added"] = double(statusValue("Threads") - threadsBefore);
  // Connected and idle (the health tick is an hour away): what the process wakes for on its own.
  constexpr std::chrono::seconds kIdle{6};
  const long wokenBefore = wakeUps();
  runFor(kIdle);
  state.counters["idle_wakeups_per_min"] = double(wakeUps() - wokenBefore) * 60.0 / double(kIdle.count());
  rig.provider.disconnect();
  rig.runUntil(ConnectionProviderState::disconnect);
}
BENCHMARK(firstConnect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
