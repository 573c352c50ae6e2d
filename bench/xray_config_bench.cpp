// The Xray configuration of a key with 10,000 entries, against serialising an equally large JSON
// tree prepared beforehand. Goal: the whole build within 2x the serialisation.
#include "base/log.h"
#include "engine/get_config.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <iostream>
#include <map>

namespace {

constexpr int kEntries = 10000;

VpnKeyNew key() {
  VpnKeyNew key;
  key.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  key.title = QStringLiteral("Benchmark");
  QList<VlessStaticNew> &out = key.vlessStatics;
  for (int i = 0; i < kEntries; ++i) {
    VlessStaticNew entry;
    entry.tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
    entry.title = QStringLiteral("Netherlands %1").arg(i);
    entry.address = QStringLiteral("node%1.example.com").arg(i);
    entry.port = 443;
    VlessParams &p = entry.params.edit();
    p.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    p.sni = QStringLiteral("www.example.com");
    p.fingerprint = QStringLiteral("chrome");
    p.flow = QStringLiteral("xtls-rprx-vision");
    switch (i % 3) {
      case 0:
        p.security = QStringLiteral("reality");
        p.publicKey = QStringLiteral("Zl3pVg6dHqA0rS1bXk9mT2wQ8yL4nC7eR5uJ1hF6aB0");
        p.shortId = QStringLiteral("ab12cd34");
        p.type = QStringLiteral("tcp");
        break;
      case 1:
        p.security = QStringLiteral("tls");
        p.type = QStringLiteral("xhttp");
        p.xhttpParams = XhttpParams{QStringLiteral("auto"), QStringLiteral("/x")};
        p.alpn = QStringList{QStringLiteral("h2"), QStringLiteral("http/1.1")};
        p.muxConcurrency = 8;
        break;
      default:
        p.security = QStringLiteral("tls");
        p.type = QStringLiteral("ws");
        p.wsParams = WsParams{QStringLiteral("/ws"), QStringLiteral("front.example.com")};
        p.fragmentParams =
            FragmentParams{QStringLiteral("tlshello"), QStringLiteral("100-200"), QStringLiteral("10-20")};
        break;
    }
    if (i % 10 == 0) entry.title = QStringLiteral("Russia %1").arg(i);
    out.append(entry);
  }
  return key;
}

const QString kProbe = QStringLiteral("http://check.kelmo.invalid/generate_204");

void BM_XrayVless(benchmark::State &state) {
  const VpnKeyNew fixture = key();
  size_t bytes = 0;
  for (auto _ : state) {
    const QByteArray text = GetConfig::xrayVless(fixture, 13500, 13600, false, kProbe);
    bytes = size_t(text.size());
    benchmark::DoNotOptimize(text.constData());
  }
  state.counters["chars"] = double(bytes);
}
BENCHMARK(BM_XrayVless)->Unit(benchmark::kMillisecond);

void BM_SerialisePreparedTree(benchmark::State &state) {
  // The same configuration as a tree built beforehand: only the writing is measured.
  const auto tree =
      Json::parse(GetConfig::xrayVless(key(), 13500, 13600, false, kProbe).toStdString());
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = tree.dump();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["chars"] = double(bytes);
}
BENCHMARK(BM_SerialisePreparedTree)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  // Each entry writes a log line; they go to a throw-away folder.
  QTemporaryDir documents;
  Log::setDocumentsFolder(documents.path());
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("BM_XrayVless", "BM_SerialisePreparedTree",
                         "xrayVless(" + std::to_string(kEntries) + " entries) / serialising the prepared tree", 2.0);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
