// Extraction time against input size, for the bodies that used to grow quadratically: links
// separated by CR alone (against the same links separated by LF), one link with many distinct query
// names, and a subscription body of 100,000 links (22 MB of Base64) with the peak memory of its
// extraction and of loading it back from the store at start, each also over the body's size. Goal:
// every curve fits O(N), CR-separated links cost at most 1.5x LF-separated ones, and either peak is a
// small multiple of the body.
#include "base/preferences.h"
#include "keys/vpn_key_new.h"
#include "keys/vpn_keys_provider.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QStringList>
#include <QTemporaryDir>

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

QString shortLink(int i) {
  return QStringLiteral("vless://0b8f4a3e-5a61-4c1e-9d0a-5b1f6e2c7d11@n%1.example.com:443?security=tls&type=tcp#Node %1")
      .arg(i);
}

QString linksJoinedBy(int count, QChar separator) {
  QStringList links;
  links.reserve(count);
  for (int i = 0; i < count; ++i) links.append(shortLink(i));
  return links.join(separator);
}

void extractLinks(benchmark::State &state, QChar separator) {
  const QString body = linksJoinedBy(int(state.range(0)), separator);
  qsizetype entries = 0;
  for (auto _ : state) {
    const auto key = VpnKeyNew::extractFromText(body, std::nullopt);
    entries = key ? key->vlessStatics.size() : 0;
    benchmark::DoNotOptimize(entries);
  }
  if (entries != state.range(0)) state.SkipWithError("not every link became an entry");
  state.SetComplexityN(state.range(0));
}

void BM_LinksSeparatedByCr(benchmark::State &state) { extractLinks(state, QLatin1Char('\r')); }
BENCHMARK(BM_LinksSeparatedByCr)->RangeMultiplier(2)->Range(12500, 50000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_LinksSeparatedByLf(benchmark::State &state) { extractLinks(state, QLatin1Char('\n')); }
BENCHMARK(BM_LinksSeparatedByLf)->RangeMultiplier(2)->Range(12500, 50000)->Unit(benchmark::kMillisecond)->Complexity();

// One link whose query holds N distinct names besides the ones the parser reads.
void BM_ManyQueryNames(benchmark::State &state) {
  QString link = QStringLiteral("vless://0b8f4a3e-5a61-4c1e-9d0a-5b1f6e2c7d11@n.example.com:443?security=tls&type=tcp");
  link.reserve(link.size() + state.range(0) * 12);
  for (int i = 0; i < state.range(0); ++i) link += QStringLiteral("&n%1=v").arg(i);
  link += QStringLiteral("#Many names");
  qsizetype entries = 0;
  for (auto _ : state) {
    const auto key = VpnKeyNew::extractFromText(link, std::nullopt);
    entries = key ? key->vlessStatics.size() : 0;
    benchmark::DoNotOptimize(entries);
  }
  if (entries != 1) state.SkipWithError("the link was not read");
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ManyQueryNames)->RangeMultiplier(2)->Range(25000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

// The resident-memory high-water mark in MiB since the last reset (Linux; 0 elsewhere).
double peakMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}
// Also gives back to the system what earlier runs freed, which a run would otherwise reuse unseen.
void resetPeak() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
  std::ofstream("/proc/self/clear_refs") << "5";
}
double residentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// A subscription as a download gives it: 100,000 REALITY links of about 170 characters, Base64 of
// 22 MB. The counters give the body's size and the peak memory the extraction added on top of what
// was resident before it.
const QByteArray &hugeBody() {
  static const QByteArray body = [] {
    QStringList links;
    links.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
      links.append(QStringLiteral("vless://0b8f4a3e-5a61-4c1e-9d0a-5b1f6e2c7d11@n%1.ex:443?security=reality&sni=a.ex&"
                                  "pbk=Zl3pVg6dHqA0rS1bXk9mT2wQ8yL4nC7eR5uJ1hF6aB0&sid=ab12&fp=chrome&type=tcp#Finland %2")
                       .arg(QString::number(i), QString::number(i % 40)));
    }
    return links.join(QLatin1Char('\n')).toUtf8().toBase64();
  }();
  return body;
}

void BM_HugeSubscriptionBody(benchmark::State &state) {
  const QByteArray &body = hugeBody();
  double added = 0;
  qsizetype entries = 0;
  for (auto _ : state) {
    resetPeak();
    const double before = residentMiB();
    {
      // What a download hands on: the body as text.
      const auto key = VpnKeyNew::extractFromText(QString::fromUtf8(body), std::nullopt);
      entries = key ? key->vlessStatics.size() : 0;
      benchmark::DoNotOptimize(entries);
    }
    added = std::max(added, peakMiB() - before);
  }
  state.counters["body_MiB"] = double(body.size()) / (1024.0 * 1024.0);
  state.counters["peak_added_MiB"] = added;
  state.counters["entries"] = double(entries);
  state.counters["peak_over_body"] = added / state.counters["body_MiB"];
}
BENCHMARK(BM_HugeSubscriptionBody)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same subscription as a key in the store, loaded at start as the client loads it: the store's
// file read, then the key list read into keys. The counters give the stored list's size and the
// peak memory the load added, also over the size of the subscription's body.
void BM_HugeStoredListLoad(benchmark::State &state) {
  QTemporaryDir folder;
  qsizetype storedSize = 0;
  {
    Preferences store(folder.path());
    auto key = VpnKeyNew::extractFromText(QString::fromLatin1(hugeBody()), QStringLiteral("https://sub.example/x"));
    if (!key || !store.getInstance()) {
      state.SkipWithError("the store could not be written");
      return;
    }
    key->title = QStringLiteral("Huge");
    std::string text = VpnKeyNew::jsonTextOf({std::make_shared<VpnKeyNew>(std::move(*key))});
    storedSize = qsizetype(text.size());
    store.setUtf8(Preferences::kVpnKeysNew, std::move(text));
  }
  double added = 0;
  qsizetype entries = 0;
  for (auto _ : state) {
    resetPeak();
    const double before = residentMiB();
    {
      Preferences store(folder.path());
      VpnKeysProvider provider(store, VpnKeyNew::ExtractOptions{}, VpnKeysProvider::Timing{std::chrono::hours(1), std::chrono::hours(1)});
      entries = provider.isLoaded() && provider.vpnKeys().size() == 1 ? provider.vpnKeys().front()->vlessStatics.size() : 0;
      benchmark::DoNotOptimize(entries);
    }
    added = std::max(added, peakMiB() - before);
  }
  if (entries != 100000) state.SkipWithError("the stored key did not load whole");
  const double bodyMiB = double(hugeBody().size()) / (1024.0 * 1024.0);
  state.counters["body_MiB"] = bodyMiB;
  state.counters["stored_MiB"] = double(storedSize) / (1024.0 * 1024.0);
  state.counters["peak_added_MiB"] = added;
  state.counters["peak_over_body"] = added / bodyMiB;
  state.counters["entries"] = double(entries);
}
BENCHMARK(BM_HugeStoredListLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  // Debug lines would measure the terminal, not the parser.
  QLoggingCategory::setFilterRules(QStringLiteral("kelmo.*.debug=false"));
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("BM_LinksSeparatedByCr", "BM_LinksSeparatedByLf",
                         "50,000 links separated by CR / by LF", 1.5);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
