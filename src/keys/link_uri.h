#pragma once

#include <QHash>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <optional>

// The address part of a vless:// link: scheme "://" [user-id "@"] host [":" port] [path] ["?" query],
// the fragment already cut off. Written for this grammar rather than QUrl, whose normalisation of
// hosts, paths and escapes differs from what the links' producers expect. The parts are views
// into the parsed text, which must outlive them: subscriptions carry thousands of links, and the
// parts are copied only where an entry keeps them.
struct LinkUri {
  QStringView userInfo;  // as written, not decoded
  QStringView host;      // as written; an IPv6 literal without its brackets
  int port = 0;          // 0 when absent
  QStringView query;     // after the first "?", raw

  // nullopt with `error` set when the text is not such a URI (bad scheme, host or port).
  static std::optional<LinkUri> parse(QStringView body, QString *error);
};

// The parameters of a query: split at "&", each piece at its first "="; names and values are
// percent-decoded as UTF-8 with "+" as a blank; pieces that are empty or have an empty name are
// ignored; a repeated name keeps its last value. Values are views into the query, or into the
// object's own decoded copies: the object must not outlive the query text, and is not copied.
class QueryParams {
 public:
  QueryParams() = default;
  QueryParams(QueryParams &&) = default;
  QueryParams &operator=(QueryParams &&) = default;
  QueryParams(const QueryParams &) = delete;
  QueryParams &operator=(const QueryParams &) = delete;

  // nullopt with `error` set on a malformed escape or malformed UTF-8.
  static std::optional<QueryParams> parse(QStringView query, QString *error);

  // The last value of `name`. Queries of a few names are searched in place; larger ones through an
  // index, so that a link with many names costs no more than its length.
  std::optional<QStringView> view(QStringView name) const;
  std::optional<QString> value(QStringView name) const {
    const auto found = view(name);
    if (!found) return std::nullopt;
    return found->toString();
  }
  qsizetype size() const { return _params.size(); }

 private:
  struct Param {
    QStringView name;
    QStringView value;
  };
  static constexpr qsizetype kScanLimit = 16;  // names searched in place, without the index

  // Decoded names and values; their character buffers stay put when the array grows or moves.
  QStringView keep(QString decoded);
  // Sets `name` to `value`: the last value of a repeated name counts.
  void set(QStringView name, QStringView value);
  qsizetype indexOf(QStringView name) const;

  QVarLengthArray<Param, kScanLimit> _params;
  QVarLengthArray<QString, 4> _decoded;
  QHash<QStringView, qsizetype> _index;  // name -> position in _params, once there are many
};

// Percent-decoding of one query component, "+" read as a blank; strict about escapes and UTF-8.
std::optional<QString> decodeQueryComponent(QStringView text, QString *error);
