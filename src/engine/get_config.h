#pragma once

#include "keys/vpn_key_new.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The configurations of the two cores, as compact JSON text (UTF-8, ready for the file) with members
// in a fixed order, so that two builds from the same input are identical.
class GetConfig {
 public:
  // The TUN interface sing-box creates; Linux recognises its left-over links by this name.
  static inline const QString kTunInterfaceName = QStringLiteral("KelmoVPN");
  // The least-ping balancer's tag, which the control API is asked about.
  static inline const QString kBalancerTag = QStringLiteral("auto-leastping");

  // The Xray configuration of one key: a local proxy inbound ("socks-in": HTTP when `isProxy`,
  // SOCKS otherwise), the control-API inbound ("api-in"), one VLESS outbound per usable entry, an
  // observatory probing `probeUrl`, and the least-ping balancer over the primary entries. Unusable
  // entries are skipped with a log line. Throws only on internal errors.
  static QByteArray xrayVless(const VpnKeyNew &key, int proxyPort, int apiPort, bool isProxy, const QString &probeUrl);

  // Empty when Xray can use the entry, otherwise the reason it cannot.
  static QString _validateForXray(const VlessStaticNew &entry);

  // The sing-box configuration: a TUN inbound whose traffic goes to Xray's SOCKS port, Xray's own
  // traffic directly, and the clash API on 127.0.0.1:`clashApiPort`.
  static QByteArray singBoxTun(int socksPort, int clashApiPort);
};
