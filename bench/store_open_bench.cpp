// What the window waits for at start when the stored list is large: the store's file read and the
// keys found in it, with their entries left to be made after the first frame. The list holds one
// subscription of N REALITY entries, stored as the client stores it. Counters: the stored list's
// size and the rate at which it was gone through.
#include "base/preferences.h"
#include "keys/vpn_key_new.h"
#include "keys/vpn_keys_provider.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

namespace {

QString subscriptionBody(int entries) {
  QStringList links;
  links.reserve(entries);
  for (int i = 0; i < entries; ++i) {
    links.append(QStringLiteral("vless://0b8f4a3e-5a61-4c1e-9d0a-5b1f6e2c7d11@n%1.ex:443?security=reality&sni=a.ex&"
                                "pbk=Zl3pVg6dHqA0rS1bXk9mT2wQ8yL4nC7eR5uJ1hF6aB0&sid=ab12&fp=chrome&type=tcp#Finland %2")
                     .arg(QString::number(i), QString::number(i % 40)));
  }
  return links.join(QLatin1Char('\n'));
}

void BM_StoredListKeysAtStart(benchmark::State &state) {
  const int entries = int(state.range(0));
  QTemporaryDir folder;
  qsizetype storedSize = 0;
  {
    Preferences store(folder.path());
    auto key = VpnKeyNew::extractFromText(subscriptionBody(entries), QStringLiteral("https://sub.example/x"));
    if (!key || !store.getInstance()) {
      state.SkipWithError("the store could not be written");
      return;
    }
    key->title = QStringLiteral("Large");
    std::string text = VpnKeyNew::jsonTextOf({std::make_shared<VpnKeyNew>(std::move(*key))});
    storedSize = qsizetype(text.size());
    store.setUtf8(Preferences::kVpnKeysNew, std::move(text));
  }
  VpnKeysProvider::Timing timing{std::chrono::hours(1), std::chrono::hours(1)};
  timing.entriesWaitForStart = true;
  qsizetype keys = 0;
  bool deferred = false;
  std::optional<Preferences> store;
  std::optional<VpnKeysProvider> provider;
  for (auto _ : state) {
    // The last round's objects go untimed: the entries they held back are never made.
    state.PauseTiming();
    provider.reset();
    store.reset();
    state.ResumeTiming();
    store.emplace(folder.path());
    store->getInstance();
    provider.emplace(*store, VpnKeyNew::ExtractOptions{}, timing);
    keys = provider->vpnKeys().size();
    deferred = !provider->isLoaded();
    benchmark::DoNotOptimize(keys);
  }
  provider.reset();
  if (keys != 1 || !deferred) state.SkipWithError("the key was not shown ahead of its entries");
  state.counters["stored_MiB"] = double(storedSize) / (1024.0 * 1024.0);
  state.SetBytesProcessed(int64_t(state.iterations()) * storedSize);
}
BENCHMARK(BM_StoredListKeysAtStart)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("kelmo.*.debug=false"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
