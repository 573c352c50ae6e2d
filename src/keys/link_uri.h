#pragma once

#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <optional>
#include <utility>

// The address part of a vless:// link: scheme "://" [user-id "@"] host [":" port] [path] ["?" query],
// the fragment already cut off. Written for this grammar rather than QUrl, whose normalisation of
// hosts, paths and escapes differs from what the links' producers expect.
struct LinkUri {
  QString userInfo;  // as written, not decoded
  QString host;      // lower-cased; an IPv6 literal without its brackets
  int port = 0;      // 0 when absent
  QString query;     // after the first "?", raw

  // nullopt with `error` set when the text is not such a URI (bad scheme, host or port).
  static std::optional<LinkUri> parse(QStringView body, QString *error);
};

// The parameters of a query: split at "&", each piece at its first "="; names and values are
// percent-decoded as UTF-8 with "+" as a blank; pieces that are empty or have an empty name are
// ignored; a repeated name keeps its last value.
class QueryParams {
 public:
  // nullopt with `error` set on a malformed escape or malformed UTF-8.
  static std::optional<QueryParams> parse(QStringView query, QString *error);

  std::optional<QString> value(QStringView name) const;
  qsizetype size() const { return _params.size(); }

 private:
  QVarLengthArray<std::pair<QString, QString>, 16> _params;
};

// Percent-decoding of one query component, "+" read as a blank; strict about escapes and UTF-8.
std::optional<QString> decodeQueryComponent(QStringView text, QString *error);
