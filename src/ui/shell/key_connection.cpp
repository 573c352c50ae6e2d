#include "ui/shell/key_connection.h"

#include "engine/connection_provider.h"
#include "ui/shell/screens.h"

namespace KeyConnection {

using State = ConnectionProviderState;

bool isConnectedKey(const ConnectionProvider &provider, const VpnKeyNew &key) {
  return provider.state() == State::connect && provider.currentKey() && *provider.currentKey() == key;
}

bool wouldConnect(const ConnectionProvider &provider, const VpnKeyNew &key) {
  const State state = provider.state();
  return state == State::disconnect || (state == State::connect && !isConnectedKey(provider, key));
}

QCoro::Task<> press(Screens &screens, ConnectionProvider &provider, VpnKeyPtr key, std::function<void()> beforeAsking) {
  if (!key) co_return;
  if (!wouldConnect(provider, *key)) {
    provider.disconnect();
    co_return;
  }
  const bool foreign = key->subscriptionLink && !key->subscriptionLink->isEmpty() &&
                       !VpnKeyNew::isKelmoKey(*key->subscriptionLink);
  if (foreign) {
    if (beforeAsking) beforeAsking();
    // Screens and the provider live as long as the program; whoever pressed may be gone by the answer.
    const std::optional<bool> goOn = co_await screens.askAlienKey();
    if (goOn != true) co_return;
  }
  provider.connect(std::move(key));
}

}  // namespace KeyConnection
