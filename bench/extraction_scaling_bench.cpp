// Extraction time against input size, for the bodies that used to grow quadratically: links
// separated by CR alone (against the same links separated by LF), one link with many distinct query
// names, and a subscription body of 100,000 links (22 MB of Base64) with its peak memory. Goal: every
// curve fits O(N), and CR-separated links cost at most 1.5x LF-separated ones.
#include "keys/vpn_key_new.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QStringList>

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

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
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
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
void BM_HugeSubscriptionBody(benchmark::State &state) {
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
}
BENCHMARK(BM_HugeSubscriptionBody)->Unit(benchmark::kMillisecond)->Iterations(3);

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
