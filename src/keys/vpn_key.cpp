/*
 * Converts an access key record to and from its stored JSON object. fromJson requires title and
 * access as texts, lets the other members be absent or null, and rejects any member present with
 * another type. isAuto is derived from initIsAuto on reading, and toJson writes every member, with
 * null for absent values.
 */
#include "keys/vpn_key.h"

namespace {

// false when the member is present with another type than text (or null).
bool readOptional(const Json &map, const char *name, std::optional<QString> &out) {
  const auto it = map.find(name);
  // Absent or null leaves out untouched and still counts as success.
  if (it == map.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = QString::fromStdString(it->get<std::string>());
  return true;
}

Json optionalText(const std::optional<QString> &value) { return value ? Json(value->toStdString()) : Json(nullptr); }

}  // namespace

std::optional<VpnKey> VpnKey::fromJson(const Json &map) {
  if (!map.is_object()) return std::nullopt;
  std::optional<QString> title, access;
  VpnKey key;
  if (!readOptional(map, "title", title) || !title || !readOptional(map, "access", access) || !access) return std::nullopt;
  key.title = *title;
  key.access = *access;
  if (!readOptional(map, "id", key.id) || !readOptional(map, "initIsAuto", key.initIsAuto) ||
      !readOptional(map, "initCurrentVlessStaticTitle", key.initCurrentVlessStaticTitle) ||
      !readOptional(map, "sni", key.sni) || !readOptional(map, "base64", key.base64) ||
      !readOptional(map, "lastLocationWin", key.lastLocationWin)) {
    return std::nullopt;
  }
  // Only the exact text "true" sets isAuto; "True", "1" or an absent value give false.
  key.isAuto = key.initIsAuto == QStringLiteral("true");
  return key;
}

Json VpnKey::toJson() const {
  Json map = Json::object();
  map["id"] = optionalText(id);
  map["title"] = title.toStdString();
  map["access"] = access.toStdString();
  // initIsAuto is written from isAuto rather than the read text, and initCurrentVlessStaticTitle
  // is always written as null, so a read followed by a write does not keep its value.
  map["initIsAuto"] = isAuto ? "true" : "false";
  map["initCurrentVlessStaticTitle"] = nullptr;
  map["sni"] = optionalText(sni);
  map["base64"] = optionalText(base64);
  map["lastLocationWin"] = optionalText(lastLocationWin);
  return map;
}
