#pragma once

#include "keys/vpn_key_new.h"

#include <QString>
#include <QStringList>

#include <optional>

// What one row of the location picker shows: an entry of the connected key, or the automatic row,
// which stands for the balancer's own choice. Read afresh from the key whenever a row is drawn, so
// that pings, pins and the balancer's pick show as soon as the connection learns them.
struct LocationRow {
  // How the flag box is filled.
  enum class Flag { picture, speed, globe };

  std::optional<QString> tag;  // the entry's tag; none for the automatic row
  bool isActive = false;
  QString text;                // the title; "N/A" when there is no entry to show
  QStringList tags;
  std::optional<QString> flagPath;
  std::optional<int> ping;     // entry rows only

  static inline const QString kNotAvailable = QStringLiteral("N/A");

  // The row of `entry` in `key`, or the automatic row when `entry` is null. `key` may be null.
  static LocationRow of(const VpnKeyNew *key, const VlessStaticNew *entry);

  bool isAutomatic() const { return !tag; }
  // The service's optimal mark replaces the flag with the speed mark.
  bool isOptimal() const { return isOptimalLocation(tags, text); }
  Flag flag() const;
  // The tags as the tags line shows them: joined, with the gap that separates marquee passes.
  QString tagsLine() const;
};
