// A key extracted from a 10,000-link Base64 body, against only Base64-decoding the same body and
// splitting it into lines; and the stored-form round trip of that key. Goal: the whole extraction
// within 4x the decoding and splitting.
#include "keys/vpn_key_new.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <map>

namespace {

constexpr int kLinks = 10000;

// Links as a user's subscription carries them: one user id, a server per link, REALITY and TLS,
// four transports, encoded and plain titles with locations and bracketed tags.
QString body() {
  static const char *locations[] = {"Netherlands", "Germany", "Finland", "United%20Kingdom", "USA", "Turkey"};
  QStringList links;
  links.reserve(kLinks);
  for (int i = 0; i < kLinks; ++i) {
    QString link = QStringLiteral("vless://0b8f4a3e-5a61-4c1e-9d0a-5b1f6e2c7d11@node%1.example.com:443?").arg(i);
    if (i % 2 == 0) {
      link += QStringLiteral(
          "security=reality&sni=www.example.com&pbk=Zl3pVg6dHqA0rS1bXk9mT2wQ8yL4nC7eR5uJ1hF6aB0&"
          "sid=ab12cd34&fp=chrome&flow=xtls-rprx-vision&type=tcp");
    } else {
      link += QStringLiteral("security=tls&sni=cdn.example.com&fp=firefox&alpn=h2%2Chttp%2F1.1");
      switch (i % 3) {
        case 0:
          link += QStringLiteral("&type=ws&path=%2Fws%3Fed%3D2048&host=front.example.com");
          break;
        case 1:
          link += QStringLiteral("&type=xhttp&mode=auto&path=%2Fx&fragment=tlshello,100-200,10-20");
          break;
        default:
          link += QStringLiteral("&type=grpc&serviceName=svc&muxConcurrency=8");
          break;
      }
    }
    link += QStringLiteral("#%F0%9F%87%B3%F0%9F%87%B1%20") + QLatin1String(locations[i % 6]) +
            QStringLiteral(" %1").arg(i % 40);
    if (i % 5 == 0) link += QStringLiteral(" [оптимальный]");
    links.append(link);
  }
  return QString::fromLatin1(links.join(QLatin1Char('\n')).toUtf8().toBase64());
}

const QString &fixture() {
  static const QString text = body();
  return text;
}

void BM_ExtractFromBase64Body(benchmark::State &state) {
  const QString &text = fixture();
  qsizetype entries = 0;
  for (auto _ : state) {
    const auto key = VpnKeyNew::extractFromText(text, std::nullopt);
    entries = key ? key->vlessStatics.size() : 0;
    benchmark::DoNotOptimize(entries);
  }
  state.counters["entries"] = double(entries);
}
BENCHMARK(BM_ExtractFromBase64Body)->Unit(benchmark::kMillisecond);

void BM_DecodeAndSplitOnly(benchmark::State &state) {
  const QString &text = fixture();
  qsizetype lines = 0;
  for (auto _ : state) {
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    const QStringList split = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    lines = split.size();
    benchmark::DoNotOptimize(lines);
  }
  state.counters["lines"] = double(lines);
}
BENCHMARK(BM_DecodeAndSplitOnly)->Unit(benchmark::kMillisecond);

void BM_StoredFormRoundTrip(benchmark::State &state) {
  const auto key = VpnKeyNew::extractFromText(fixture(), std::nullopt);
  size_t chars = 0;
  for (auto _ : state) {
    const std::string stored = key->toJson().dump();
    const auto back = VpnKeyNew::fromJson(Json::parse(stored));
    chars = stored.size();
    benchmark::DoNotOptimize(back->vlessStatics.size());
  }
  state.counters["chars"] = double(chars);
}
BENCHMARK(BM_StoredFormRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  // Two debug lines per link would measure the terminal, not the parser.
  QLoggingCategory::setFilterRules(QStringLiteral("kelmo.*.debug=false"));
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("BM_ExtractFromBase64Body", "BM_DecodeAndSplitOnly",
                         "extraction of " + std::to_string(kLinks) + " links / decoding and splitting only", 4.0);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
