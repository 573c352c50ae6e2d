// Reading the stored form of a key, and the legacy record, from any JSON.
#include "fuzz_support.h"

#include "keys/vpn_key.h"
#include "keys/vpn_key_new.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  quietDebugOutput();
  const Json map = Json::parse(data, data + size, nullptr, false);
  if (map.is_discarded()) return 0;
  if (const auto key = VpnKeyNew::fromJson(map)) {
    const Json stored = key->toJson();
    const auto back = VpnKeyNew::fromJson(stored);
    require(back.has_value());
    require(back->toJson() == stored);
  }
  if (const auto legacy = VpnKey::fromJson(map)) {
    require(VpnKey::fromJson(legacy->toJson()).has_value());
  }
  return 0;
}
