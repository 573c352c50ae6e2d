#include "engine/fallback_controller.h"

#include <algorithm>

namespace fallback {

Role classify(const VlessStaticNew &entry) {
  for (const char *country : {"Russia", "Ukraine", "Albania"})
    if (entry.title.contains(QLatin1String(country))) return Role::ignored;
  if (entry.hasTag(QStringLiteral("Gemini, Roblox"))) return Role::ignored;
  if (entry.hasTag(QStringLiteral("Белые списки"))) return Role::fallback;
  return Role::primary;
}

bool isAlive(const VlessStaticNew &entry) { return entry.ping && *entry.ping != VlessStaticNew::kNoAnswer; }
bool isDead(const VlessStaticNew &entry) { return entry.ping == VlessStaticNew::kNoAnswer; }

Step step(const QList<VlessStaticNew> &entries, bool userPinned, const State &state) {
  Step result;
  result.ticksBeforeOverride = state.primaryAliveTicks;
  result.after = state;
  if (userPinned && !state.active) return result;  // the user's pin: hands off

  int primaries = 0;
  int alivePrimaries = 0;
  int deadPrimaries = 0;
  QList<const VlessStaticNew *> candidates;
  for (const VlessStaticNew &entry : entries) {
    switch (classify(entry)) {
      case Role::primary:
        ++primaries;
        alivePrimaries += isAlive(entry) ? 1 : 0;
        deadPrimaries += isDead(entry) ? 1 : 0;
        break;
      case Role::fallback:
        if (isAlive(entry)) candidates << &entry;
        break;
      case Role::ignored:
        break;
    }
  }
  const bool allPrimariesDead = primaries > 0 && deadPrimaries == primaries;

  if (allPrimariesDead) {
    result.ticksBeforeOverride = 0;
    result.after.primaryAliveTicks = 0;
    if (candidates.isEmpty()) {
      if (state.active) {
        result.logLine = QStringLiteral("FallbackController: primary AND fallback all dead — releasing fallback override");
        result.override = Step::Override::release;
        result.after.active = false;
        result.after.tag.reset();
      }
      return result;
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const VlessStaticNew *a, const VlessStaticNew *b) { return *a->ping < *b->ping; });
    const VlessStaticNew &best = *candidates.first();
    if (!state.active || state.tag != best.tag) {
      const QString what = state.active
                               ? QStringLiteral("rotating to \"%1\" (previous fallback dead)").arg(best.title)
                               : QStringLiteral("all primary dead — activating fallback \"%1\"").arg(best.title);
      result.logLine = QStringLiteral("FallbackController: ") + what + QStringLiteral(" (ping=%1ms)").arg(*best.ping);
      result.override = Step::Override::pin;
      result.target = best.tag;
      result.after.active = true;
      result.after.tag = best.tag;
    }
    return result;
  }

  if (alivePrimaries == 0) {
    result.ticksBeforeOverride = 0;
    result.after.primaryAliveTicks = 0;
    return result;
  }
  const int ticks = state.primaryAliveTicks + 1;
  result.ticksBeforeOverride = ticks;
  result.after.primaryAliveTicks = ticks;
  if (state.active && ticks >= 2) {
    result.logLine = QStringLiteral("FallbackController: primary back (%1/%2 alive for %3 ticks) — releasing fallback override")
                         .arg(QString::number(alivePrimaries), QString::number(primaries), QString::number(ticks));
    result.override = Step::Override::release;
    result.after.active = false;
    result.after.tag.reset();
    result.after.primaryAliveTicks = 0;
  }
  return result;
}

}  // namespace fallback
