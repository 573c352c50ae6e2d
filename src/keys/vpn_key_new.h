#pragma once

#include "keys/vless_static_new.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class HttpAbort;
struct Settings;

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

  // What extraction needs from the build settings; the attempt limit is shorter in tests.
  struct ExtractOptions {
    QStringList subscriptionMirrorHosts;
    std::chrono::milliseconds attemptLimit{5000};  // each download attempt
    // Ends the extraction's downloads at once when aborted (a check nobody waits for any more): the
    // one under way and every one after it, which then gives none.
    std::shared_ptr<HttpAbort> abort;

    static ExtractOptions from(const Settings &settings);
  };

  // Turns what the user pasted (a subscription link, vless:// links, or a Base64 body of links)
  // into a new key with a fresh id and an empty title. The service's own subscription links are
  // fetched through its mirror hosts, others from their own host. nullopt (with a debug line) when
  // nothing usable comes of it. Several extractions may run at once; none keeps state.
  static QCoro::Task<std::optional<VpnKeyNew>> extractFrom(QString text, ExtractOptions options);
  // The part of extractFrom after any download: a Base64 body is decoded, the vless:// links are
  // parsed. No network. A text handed over (moved) is let go of as soon as it is decoded.
  static std::optional<VpnKeyNew> extractFromText(QString text, std::optional<QString> subscriptionLink);
  // Whether `text` belongs to the service: it contains one of its domains, or the domain list is
  // empty (not known yet or not available).
  static bool isKelmoKey(const QString &text);

  // The stored form: id, title, subscriptionLink, vlessStatics (in this order).
  Json toJson() const;
  // The stored form as compact JSON text, exactly toJson().dump(), written entry by entry: the
  // document tree of a subscription of many thousand entries is several times the size of its text.
  void appendJsonText(std::string &out) const;
  // The same text handed to `write` in pieces of about a megabyte, for a reader that needs no
  // whole copy (a large subscription's is tens of megabytes).
  void writeJsonText(const std::function<void(std::string_view)> &write) const;
  // A JSON array of the keys' stored forms, written the same way.
  static std::string jsonTextOf(const QList<std::shared_ptr<VpnKeyNew>> &keys);
  // nullopt (without a line) when id or title is missing or a member has the wrong type; entries
  // that cannot be read are left out.
  static std::optional<VpnKeyNew> fromJson(const Json &map);
  // The member `vlessStatics` of a stored form, read entry by entry as its text was parsed (see
  // vpn_key_list_reader.h): how many elements it had, whether all were objects, the entries kept.
  struct ReadStatics {
    qsizetype count = 0;
    bool allObjects = true;
    QList<VlessStaticNew> kept;
  };
  // fromJson for a stored form whose `vlessStatics` array was read so (it stands empty in `map`).
  static std::optional<VpnKeyNew> fromJson(const Json &map, ReadStatics statics);
  // The key fromJson would read, without its entries and without debug lines: `statics` tells what
  // its `vlessStatics` array held when it was skipped over (it stands empty in `map`).
  static std::optional<VpnKeyNew> headerFromJson(const Json &map, std::optional<ReadStatics> statics);

  // The entries' links joined by line breaks, as standard padded Base64 of their UTF-8.
  QString collectVlessStaticsToBase64() const;

 private:
  static std::optional<VpnKeyNew> keyFromJson(const Json &map, ReadStatics *read, bool quiet = false);
  // `drain`, when given, is called after each entry and may hand on and clear what is written.
  void appendJsonText(std::string &out, const std::function<void(std::string &)> *drain) const;
};

using VpnKeyPtr = std::shared_ptr<VpnKeyNew>;
