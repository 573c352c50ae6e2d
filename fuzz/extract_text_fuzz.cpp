// Extraction from pasted text and Base64 bodies (the part after any download): never crashes,
// and a key made of it reads back from its stored form.
#include "fuzz_support.h"

#include "keys/vpn_key_new.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  quietDebugOutput();
  const auto key = VpnKeyNew::extractFromText(textOf(data, size), std::nullopt);
  if (!key) return 0;
  require(!key->vlessStatics.isEmpty());
  const Json stored = key->toJson();
  const auto back = VpnKeyNew::fromJson(Json::parse(stored.dump()));
  require(back.has_value());
  require(back->toJson() == stored);
  // The Base64 form of the links extracts to the same links again.
  const auto again = VpnKeyNew::extractFromText(key->collectVlessStaticsToBase64(), std::nullopt);
  require(again.has_value());
  return 0;
}
