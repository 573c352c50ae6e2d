#pragma once

#include "keys/vless_static_new.h"

#include <QList>
#include <QString>

#include <optional>

// The decision rules that move a connection to the key's reserve entries ("Белые списки") when the
// observatory reports every primary entry dead, rotate to a faster reserve, and hand the choice back
// to the balancer when primaries come back or the reserves die too. Pure: the connection applies
// what step() decides (log line, balancer override) and stores the state.
namespace fallback {

enum class Role { ignored, fallback, primary };

// In list order, the first matching rule wins: a title with "Russia", "Ukraine" or "Albania", or the
// tag "Gemini, Roblox" -> ignored; the tag "Белые списки" -> fallback; anything else -> primary.
Role classify(const VlessStaticNew &entry);

// Answered when it had a ping and that ping is not the observatory's "no answer".
bool isAlive(const VlessStaticNew &entry);
bool isDead(const VlessStaticNew &entry);

struct State {
  bool active = false;           // the balancer is pinned by this controller
  std::optional<QString> tag;    // the reserve entry it pinned
  int primaryAliveTicks = 0;     // consecutive ticks with an alive primary entry

  bool operator==(const State &) const = default;
};

struct Step {
  enum class Override { none, pin, release };

  int ticksBeforeOverride = 0;  // the tick count to store at once
  Override override = Override::none;
  QString target;               // the tag to pin (Override::pin)
  QString logLine;              // for the log file; empty when nothing is said
  State after;                  // the state once the override has been sent
};

// One tick. `userPinned` is true when a location is pinned and the pin is not the controller's.
Step step(const QList<VlessStaticNew> &entries, bool userPinned, const State &state);

}  // namespace fallback
