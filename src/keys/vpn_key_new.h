#pragma once

#include "keys/vless_static_new.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// An access key: a subscription link or pasted vless:// links, turned into server entries.
//
// Keys are shared: the key store's list and the connection hold the same object (std::shared_ptr),
// so that what the connection learns at run time (pings, the entry order of the picker) is what the
// store keeps. Two keys are equal when their ids are.
struct VpnKeyNew {
  QString id;                              // random UUID made at the first extraction; kept for life
  QString title;                           // the user's name for the key
  std::optional<QString> subscriptionLink; // the https:// link it came from; none for pasted links
  QList<VlessStaticNew> vlessStatics;      // the server entries, in the order of their links

  // Run time only. The balancer's own pick and the entry the balancer is pinned to (none in the
  // automatic choice), kept as entry tags so that they follow the entries through sorting and ping
  // updates.
  std::optional<QString> balancerTag;
  std::optional<QString> currentTag;

  // The entries named by the run-time tags; nullptr when none (or when the tag names no entry).
  const VlessStaticNew *balancerVlessStatic() const { return entryWithTag(balancerTag); }
  const VlessStaticNew *currentVlessStatic() const { return entryWithTag(currentTag); }
  // The first entry with this tag, or nullptr.
  const VlessStaticNew *entryWithTag(const std::optional<QString> &tag) const {
    if (!tag) return nullptr;
    for (const VlessStaticNew &entry : vlessStatics)
      if (entry.tag == *tag) return &entry;
    return nullptr;
  }
  VlessStaticNew *entryWithTag(const QString &tag) {
    for (VlessStaticNew &entry : vlessStatics)
      if (entry.tag == tag) return &entry;
    return nullptr;
  }

  bool operator==(const VpnKeyNew &other) const { return id == other.id; }
};

using VpnKeyPtr = std::shared_ptr<VpnKeyNew>;
