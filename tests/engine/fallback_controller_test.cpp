/*
 * Tests fallback::classify, which sorts an entry into primary, fallback or ignored by its title
 * and tags. It also tests fallback::step, which takes the entries with their current pings,
 * whether a user pin is in force and the previous State. From these it returns an override to pin,
 * release or leave alone, a log line and the State that follows. StateTable replays each scenario
 * tick by tick and feeds every step's after state into the next call, so the active flag, the tag
 * and the alive-tick counter carry over.
 */
#include "engine/fallback_controller.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

namespace {

// An entry by title, its tags and its ping (-1: never measured).
VlessStaticNew entry(const char *title, QStringList tags, int ping) {
  VlessStaticNew e;
  e.title = QString::fromUtf8(title);
  e.tag = e.title;  // readable targets in the expectations
  e.tags = std::move(tags);
  // A negative ping leaves the value unset, which means not measured and is not the same as kDead.
  if (ping >= 0) e.ping = ping;
  return e;
}

const QString kReserve = QStringLiteral("Белые списки");
// A measured no-answer ping: it counts as dead, while an unset ping does not.
constexpr int kDead = VlessStaticNew::kNoAnswer;

TEST(FallbackClassify, FirstMatchingRuleWins) {
  struct Case {
    const char *title;
    QStringList tags;
    fallback::Role role;
  };
  // Reserve tags match ignoring case and surrounding spaces, while country names in titles match
  // with their case. The tag in the Games cases makes an entry ignored even when the reserve tag
  // sits beside it.
  const Case cases[] = {
      {"Germany", {}, fallback::Role::primary},
      {"Russia 1", {kReserve}, fallback::Role::ignored},
      {"Kyiv, Ukraine", {}, fallback::Role::ignored},
      {"Albania", {}, fallback::Role::ignored},
      {"russia", {}, fallback::Role::primary},  // the country names are matched with their case
      {"Games", {QStringLiteral("gemini, roblox")}, fallback::Role::ignored},
      {"Games", {QStringLiteral("Gemini, Roblox"), kReserve}, fallback::Role::ignored},
      {"Reserve", {QStringLiteral("  белые СПИСКИ ")}, fallback::Role::fallback},
      {"Tagged", {QStringLiteral("fast")}, fallback::Role::primary},
  };
  for (const Case &c : cases) EXPECT_EQ(fallback::classify(entry(c.title, c.tags, -1)), c.role) << c.title;
}

// One scenario: ticks of pings for the same entries, each with what the controller must do.
struct Tick {
  std::vector<int> pings;  // per entry, -1 for not measured
  fallback::Step::Override override;
  const char *target;      // for a pin
  const char *logLine;     // "" for none
  bool activeAfter;
  // Expected primaryAliveTicks, which counts consecutive ticks with a primary alive and falls back
  // to 0 on a tick with none alive.
  int ticksAfter;
};

struct Scenario {
  const char *name;
  std::vector<std::pair<const char *, bool>> entries;  // title, is a reserve
  // A pin the user set; the loop passes it to step only while no fallback override is active.
  bool userPinned;
  std::vector<Tick> ticks;
};

TEST(FallbackController, StateTable) {
  using O = fallback::Step::Override;
  // In the first scenario R2 at 25ms beats R1 at 40ms. A primary that comes back needs two alive
  // ticks: the first only raises the counter to 1, the second releases the pin.
  const Scenario scenarios[] = {
      {"all primaries dead: the fastest alive reserve is pinned",
       {{"P1", false}, {"P2", false}, {"R1", true}, {"R2", true}},
       false,
       {{{kDead, kDead, 40, 25}, O::pin, "R2",
         "FallbackController: all primary dead — activating fallback \"R2\" (ping=25ms)", true, 0},
        // Same pings next tick: nothing changes.
        {{kDead, kDead, 40, 25}, O::none, "", "", true, 0},
        // The other reserve becomes faster: rotate.
        {{kDead, kDead, 20, 25}, O::pin, "R1",
         "FallbackController: rotating to \"R1\" (previous fallback dead) (ping=20ms)", true, 0},
        // One primary back: nothing on the first tick, released on the second.
        {{30, kDead, 20, 25}, O::none, "", "", true, 1},
        {{30, kDead, 20, 25}, O::release, "",
         "FallbackController: primary back (1/2 alive for 2 ticks) — releasing fallback override", false, 0}}},
      {"reserves die too: the pin is released",
       {{"P1", false}, {"R1", true}},
       false,
       {{{kDead, 10}, O::pin, "R1", "FallbackController: all primary dead — activating fallback \"R1\" (ping=10ms)",
         true, 0},
        {{kDead, kDead}, O::release, "",
         "FallbackController: primary AND fallback all dead — releasing fallback override", false, 0},
        {{kDead, kDead}, O::none, "", "", false, 0}}},
      {"no alive reserve: nothing to pin",
       {{"P1", false}, {"R1", true}, {"R2", true}},
       false,
       {{{kDead, kDead, -1}, O::none, "", "", false, 0}}},
      {"a primary without a ping: not all dead",
       {{"P1", false}, {"P2", false}, {"R1", true}},
       false,
       {{{kDead, -1, 10}, O::none, "", "", false, 0}}},
      {"only reserves and ignored entries: never activates",
       {{"R1", true}, {"Russia", false}},
       false,
       {{{10, kDead}, O::none, "", "", false, 0}}},
      {"ignored entries do not count as primaries",
       {{"P1", false}, {"Ukraine", false}, {"R1", true}},
       false,
       {{{kDead, 5, 12}, O::pin, "R1", "FallbackController: all primary dead — activating fallback \"R1\" (ping=12ms)",
         true, 0}}},
      {"the user's pin: hands off",
       {{"P1", false}, {"R1", true}},
       true,
       {{{kDead, 10}, O::none, "", "", false, 0}}},
      {"alive primaries count up while nothing is pinned",
       {{"P1", false}, {"R1", true}},
       false,
       {{{15, 10}, O::none, "", "", false, 1}, {{15, 10}, O::none, "", "", false, 2},
        {{-1, 10}, O::none, "", "", false, 0}}},
  };
  for (const Scenario &s : scenarios) {
    QList<VlessStaticNew> entries;
    for (const auto &[title, reserve] : s.entries)
      entries << entry(title, reserve ? QStringList{kReserve} : QStringList{}, -1);
    fallback::State state;
    int tickNumber = 0;
    for (const Tick &t : s.ticks) {
      ++tickNumber;
      // A negative value resets the ping to unmeasured; anything else, kDead included, is stored
      // as a measured value.
      for (size_t i = 0; i < t.pings.size(); ++i) {
        if (t.pings[i] < 0)
          entries[qsizetype(i)].ping.reset();
        else
          entries[qsizetype(i)].ping = t.pings[i];
      }
      // Once the controller's own override is active, the user pin is no longer passed in.
      const fallback::Step step = fallback::step(entries, s.userPinned && !state.active, state);
      const std::string where = std::string(s.name) + ", tick " + std::to_string(tickNumber);
      EXPECT_EQ(step.override, t.override) << where;
      // The target is checked only for pins.
      if (t.override == O::pin) {
        EXPECT_EQ(step.target, QString::fromUtf8(t.target)) << where;
      }
      EXPECT_EQ(step.logLine, QString::fromUtf8(t.logLine)) << where;
      EXPECT_EQ(step.after.active, t.activeAfter) << where;
      EXPECT_EQ(step.after.primaryAliveTicks, t.ticksAfter) << where;
      EXPECT_EQ(step.after.tag.has_value(), t.activeAfter) << where;
      // The next tick starts from this step's state.
      state = step.after;
    }
  }
}

}  // namespace
