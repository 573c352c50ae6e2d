#pragma once

#include "engine/xray_api.h"

#include <QByteArray>

#include <optional>

// The control API's messages, encoded and decoded by the module that holds protobuf. XrayApi speaks
// the protocol itself (Qt's HTTP/2) and loads the module at its first use: protobuf-lite, linked into
// the program, would be loaded and relocated by every start of the window, connected or not.
struct XrayMessages {
  QByteArray (*balancerInfoRequest)(const QString &balancerTag);
  std::optional<BalancerInfo> (*balancerInfo)(const QByteArray &message);
  QByteArray (*overrideRequest)(const QString &balancerTag, const QString &target);
  bool (*overrideAnswer)(const QByteArray &message);
  // An answer names every outbound of the key, thousands of them: XrayApi runs this on a worker.
  std::optional<QList<OutboundStatus>> (*outboundStatuses)(const QByteArray &message);
};

// The module and the function it exports to hand out its messages.
inline constexpr const char *kXrayControlModule = "kelmo_xray_control";
inline constexpr const char *kXrayMessagesSymbol = "kelmoXrayMessages";
using XrayMessagesGetter = const XrayMessages *();
