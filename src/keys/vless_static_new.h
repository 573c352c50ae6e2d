#pragma once

#include "base/json.h"
#include "keys/link_text.h"
#include "keys/shared_value.h"
#include "keys/vless_location_new.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcKeys)

class StringPool;

// The stored and received JSON forms; member order is part of the stored form.
struct XhttpParams {
  QString mode;
  QString path;

  // Needs `mode` and `path` as texts; anything else gives nullopt.
  static std::optional<XhttpParams> fromJson(const Json &map);
  Json toJson() const;
  bool operator==(const XhttpParams &) const = default;
};

struct WsParams {
  QString path;
  QString host;

  // `path` and `host`, each the empty text when absent; a member of another type gives nullopt.
  static std::optional<WsParams> fromJson(const Json &map);
  Json toJson() const;
  bool operator==(const WsParams &) const = default;
};

struct FragmentParams {
  QString packets;
  QString lenght;  // the length range; spelled so in the stored form
  QString interval;

  static std::optional<FragmentParams> fromJson(const Json &map);
  Json toJson() const;
  bool operator==(const FragmentParams &) const = default;
};

// How a server entry reaches its server, apart from where: the user id, the TLS or REALITY settings
// and the transport. The entries of one subscription mostly have equal ones and share them.
struct VlessParams {
  QString uuid;         // the user id: never written to any diagnostic line
  QString sni;
  QString security;     // "tls" or "reality"
  std::optional<QString> publicKey;
  std::optional<QString> shortId;
  QString fingerprint;
  std::optional<QString> flow;
  QString type;
  std::optional<XhttpParams> xhttpParams;
  std::optional<WsParams> wsParams;
  std::optional<QStringList> alpn;  // never an empty list
  std::optional<FragmentParams> fragmentParams;
  std::optional<int> muxConcurrency;

  bool operator==(const VlessParams &) const = default;
};

// One VLESS server that an access key offers. Made by parsing a vless:// link or by reading its
// stored form; apart from `ping` it does not change afterwards. Entries have no value equality:
// code that must recognise an entry again compares `tag`. Subscriptions carry many thousand entries:
// the link is kept as UTF-8 and the connection parameters are shared with the entries that have
// equal ones (change them through params.edit()).
struct VlessStaticNew {
  LinkText staticLink;  // the whole link, fragment included
  QString tag;          // random UUID made at each parse; the core's outbound tag
  QString title;
  std::optional<VlessLocationNew> location;
  QString address;      // lower-cased; an IPv6 literal without brackets
  int port = 0;         // 0 when the link has none
  SharedValue<VlessParams> params;
  QStringList tags;
  std::optional<int> ping;  // run time only: last delay in ms, kNoAnswer when it did not answer

  static constexpr int kNoAnswer = 99999999;

  // nullopt, with one debug line where the rules name one, when the link is unusable.
  static std::optional<VlessStaticNew> fromStaticLink(const QString &link);
  // The same, sharing equal texts with the other entries parsed through `pool` (one extraction).
  static std::optional<VlessStaticNew> fromStaticLink(const QString &link, StringPool *pool);
  // Reads the stored form; nullopt (with a debug line) when it cannot be used.
  static std::optional<VlessStaticNew> fromJson(const Json &map);
  // The same, sharing equal texts with the other entries read through `pool` (one stored list).
  static std::optional<VlessStaticNew> fromJson(const Json &map, StringPool *pool);
  // The stored form: 20 members in a fixed order, absent values as null, no ping.
  Json toJson() const;

  // Absent, empty, white space only, or "none"/"null" in any letter case.
  static bool isBlankParam(const std::optional<QString> &value);

  // Whether the service marked this entry as its "optimal" choice (title or a tag).
  bool isOptimal() const;
  // Whether some tag, trimmed and lower-cased, contains `name` (trimmed and lower-cased).
  bool hasTag(const QString &name) const;

  // `link` with its user id left out, for diagnostic lines.
  static QString redactedLink(const QString &link);
};

// Its members hold no pointers into themselves: a list of entries grows by moving its memory, in
// place where the system can, and not entry by entry into a second block (lists of many thousand
// entries are read whole from the store).
Q_DECLARE_TYPEINFO(VlessStaticNew, Q_RELOCATABLE_TYPE);

// The optimal test of the location picker, over a tag list and a title.
bool isOptimalLocation(const QStringList &tags, const QString &title);
