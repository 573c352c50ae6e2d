#pragma once

#include "keys/vless_static_new.h"

#include <QString>

#include <optional>

// A key as older versions stored it ("Vpn-keys"). Only read, once, when the key store migrates it.
struct VpnKey {
  std::optional<QString> id;
  QString title;
  QString access;  // the key as the user once pasted it: a subscription link or links
  std::optional<QString> initIsAuto;
  std::optional<QString> initCurrentVlessStaticTitle;  // read and ignored
  std::optional<QString> sni;
  std::optional<QString> base64;  // a Base64 body of links
  std::optional<QString> lastLocationWin;

  bool isAuto = false;  // run time: starts as initIsAuto == "true"

  // nullopt when title or access is not a text, or another member is neither a text nor absent.
  static std::optional<VpnKey> fromJson(const Json &map);
  Json toJson() const;
};
