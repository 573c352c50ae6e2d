// The location search over 1,000 titles: decoding, lower-casing, scoring every title against a
// query as it is being typed, and ordering them. Goal: at most 4 ms per query, and at least 10x
// faster than Python's fuzzywuzzy with python-Levenshtein on the same titles
// (bench/fuzzy_vs_python.sh runs both).
//
//   kelmo_fuzzy_search_bench --print-titles   the titles, one a line
//   kelmo_fuzzy_search_bench --print-order    each query, a tab, and the order of the titles
#include "base/fuzzy_search.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kTitles = 1000;

const char *const kQueries[] = {"g", "ge", "ger", "germ", "germany", "frankfurt 12", "нид", "нидерланды амст"};

// Titles as subscriptions name their servers: a flag, a country and a city in English or
// Russian, a server number, sometimes a tag.
std::vector<std::string> makeTitles() {
  struct Place {
    const char *flag, *country, *countryRu;
    std::vector<const char *> cities, citiesRu;
  };
  const Place places[] = {
      {"🇩🇪", "Germany", "Германия", {"Frankfurt", "Berlin", "Nuremberg"}, {"Франкфурт", "Берлин"}},
      {"🇳🇱", "Netherlands", "Нидерланды", {"Amsterdam", "Rotterdam"}, {"Амстердам"}},
      {"🇫🇮", "Finland", "Финляндия", {"Helsinki"}, {"Хельсинки"}},
      {"🇬🇧", "United Kingdom", "Великобритания", {"London", "Manchester"}, {"Лондон"}},
      {"🇺🇸", "USA", "США", {"New York", "Los Angeles", "Dallas"}, {"Нью-Йорк", "Лос-Анджелес"}},
      {"🇹🇷", "Turkey", "Турция", {"Istanbul"}, {"Стамбул"}},
      {"🇰🇿", "Kazakhstan", "Казахстан", {"Almaty", "Astana"}, {"Алматы"}},
      {"🇬🇪", "Georgia", "Грузия", {"Tbilisi"}, {"Тбилиси"}},
      {"🇷🇺", "Russia", "Россия", {"Moscow", "Saint Petersburg"}, {"Москва", "Санкт-Петербург"}},
      {"🇵🇱", "Poland", "Польша", {"Warsaw"}, {"Варшава"}},
  };
  const char *const tags[] = {" [оптимальный]", " [optimal]", " (YouTube)", " Premium"};
  std::mt19937 random(20240611);
  std::vector<std::string> titles;
  for (int i = 0; i < kTitles; ++i) {
    const Place &place = places[random() % std::size(places)];
    const bool russian = random() % 3 == 0;
    const auto &cities = russian ? place.citiesRu : place.cities;
    std::string title = std::string(place.flag) + " " + (russian ? place.countryRu : place.country) + ", " +
                        cities[random() % cities.size()] + " #" + std::to_string(1 + random() % 40);
    if (random() % 5 == 0) title += tags[random() % std::size(tags)];
    titles.push_back(std::move(title));
  }
  return titles;
}

const std::vector<std::string> &titles() {
  static const std::vector<std::string> list = makeTitles();
  return list;
}

void BM_FuzzySearch(benchmark::State &state) {
  const char *query = kQueries[state.range(0)];
  state.SetLabel(query);
  std::size_t best = 0;
  for (auto _ : state) {
    const FuzzySearchResult result = fuzzySearch(query, titles());
    best = result.matches.front().index;
    benchmark::DoNotOptimize(best);
  }
  state.counters["titles"] = double(titles().size());
}
BENCHMARK(BM_FuzzySearch)->DenseRange(0, int(std::size(kQueries)) - 1)->Unit(benchmark::kMillisecond);

// The longest query the picker's search field takes (100 characters) over titles as long: the
// fragments a subscription leaves percent-encoded, which name no known place and so are whole titles.
// The picker scores such a search off the UI thread; this is how long its answer takes.
std::string percentEncoded(const std::string &text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if (std::isalnum(c)) {
      out += char(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

void BM_FuzzySearchLongestQueryOverLongTitles(benchmark::State &state) {
  std::vector<std::string> encoded;
  std::size_t length = 0;
  for (const std::string &title : titles()) {
    encoded.push_back(percentEncoded(title));
    length += encoded.back().size();
  }
  const std::string query = encoded[1].substr(0, 100);
  for (auto _ : state) benchmark::DoNotOptimize(fuzzySearch(query, encoded).matches.front().index);
  state.counters["titles"] = double(encoded.size());
  state.counters["meanTitleLength"] = double(length) / double(encoded.size());
  state.counters["queryLength"] = double(query.size());
}
BENCHMARK(BM_FuzzySearchLongestQueryOverLongTitles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  if (argc == 2 && std::strcmp(argv[1], "--print-titles") == 0) {
    for (const std::string &title : titles()) std::cout << title << '\n';
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--print-order") == 0) {
    for (const char *query : kQueries) {
      std::cout << query << '\t';
      for (const FuzzyMatch &match : fuzzySearch(query, titles()).matches) std::cout << match.index << ' ';
      std::cout << '\n';
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
