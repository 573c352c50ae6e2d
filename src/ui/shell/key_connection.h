#pragma once

#include "keys/vpn_key_new.h"

#include <qcoro/qcorotask.h>

#include <functional>

class ConnectionProvider;
class Screens;

// What the connect button of a key does, wherever it is pressed (the key's card, the tray menu): one
// decision, one set of questions.
namespace KeyConnection {

// Connected, with this key.
bool isConnectedKey(const ConnectionProvider &provider, const VpnKeyNew &key);
// A press would connect `key` (nothing is connected, or another key is: it switches); otherwise it
// disconnects.
bool wouldConnect(const ConnectionProvider &provider, const VpnKeyNew &key);
// Connects `key` (switching from another), asking first about a subscription from outside the
// service, or disconnects. `beforeAsking` runs before a question is shown (the tray brings the
// window forward for it). Started, not awaited, connects and disconnects.
QCoro::Task<> press(Screens &screens, ConnectionProvider &provider, VpnKeyPtr key,
                    std::function<void()> beforeAsking = {});

}  // namespace KeyConnection
