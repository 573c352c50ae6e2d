#pragma once

#include <QString>

// How a connection reaches the system: a TUN device through sing-box, or the system proxy.
enum class ConnectMode { vpn, proxy };

inline QString connectModeName(ConnectMode mode) {
  return mode == ConnectMode::proxy ? QStringLiteral("proxy") : QStringLiteral("vpn");
}
