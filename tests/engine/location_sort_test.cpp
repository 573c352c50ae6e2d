/*
 * Checks that sortLocations orders entries by ping or by title and always puts entries carrying
 * the optimal tag first. It also checks that an order computed by locationOrder and applied with
 * applyLocationOrder reorders only the list it is given, even when another list shares its data.
 * entry builds the fixtures and titles reduces a result to comparable strings.
 */
#include "engine/location_sort.h"

#include <gtest/gtest.h>

namespace {

// A negative ping leaves ping unset, which the by-ping case places after measured entries. optimal
// appends the tag that both sort types put first.
VlessStaticNew entry(const char *title, int ping, bool optimal = false) {
  VlessStaticNew e;
  e.title = QString::fromUtf8(title);
  if (ping >= 0) e.ping = ping;
  if (optimal) e.tags << QStringLiteral("Оптимальный");
  return e;
}

QStringList titles(const QList<VlessStaticNew> &entries) {
  QStringList out;
  for (const VlessStaticNew &e : entries) out << e.title;
  return out;
}

TEST(LocationSort, Orders) {
  constexpr int dead = VlessStaticNew::kNoAnswer;
  struct Case {
    const char *name;
    QList<VlessStaticNew> entries;
    VlessSortType type;
    QStringList expected;
  };
  const Case cases[] = {
      {"by ping: measured fastest first, then unmeasured, then unreachable",
       {entry("slow", 300), entry("none", -1), entry("dead", dead), entry("fast", 75)},
       VlessSortType::byPing,
       {"fast", "slow", "none", "dead"}},
      {"by ping: an unreachable optimal entry still comes first",
       {entry("fast", 5), entry("best", dead, true)},
       VlessSortType::byPing,
       {"best", "fast"}},
      {"by title: code units, so capitals and Latin come first",
       {entry("b", 1), entry("Б", 1), entry("a", 1), entry("B", 1)},
       VlessSortType::byAlphabet,
       {"B", "a", "b", "Б"}},
      {"by title: optimal first",
       {entry("a", 1), entry("z", 1, true)},
       VlessSortType::byAlphabet,
       {"z", "a"}},
  };
  for (const Case &c : cases) {
    // A copy is needed because the cases are const and sortLocations sorts in place.
    QList<VlessStaticNew> entries = c.entries;
    sortLocations(entries, c.type);
    EXPECT_EQ(titles(entries), c.expected) << c.name;
  }
}

// The order worked out over a list and put into it, whether or not another holder shares the list
// (a search under way): the holder's copy stays as it was.
TEST(LocationSort, AnOrderPutIntoASharedListLeavesTheOtherHolderAlone) {
  const QList<VlessStaticNew> original = {entry("c", 30), entry("a", 10), entry("b", 20)};
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "alone");
    QList<VlessStaticNew> entries = original;
    // Detaching gives entries data of its own, so the "alone" pass truly has no other holder; in
    // the "shared" pass, held is then copied from it and shares that data again.
    entries.detach();
    const QList<VlessStaticNew> held = shared ? entries : QList<VlessStaticNew>();
    applyLocationOrder(entries, locationOrder(entries, VlessSortType::byPing));
    // By ping, 10, 20 and 30 put a, b, c in that order, while held must keep c, a, b.
    EXPECT_EQ(titles(entries), (QStringList{"a", "b", "c"}));
    if (shared) EXPECT_EQ(titles(held), (QStringList{"c", "a", "b"}));
  }
}

}  // namespace
