// Reading the stored form of a server entry from any JSON.
#include "fuzz_support.h"

#include "keys/vless_static_new.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  quietDebugOutput();
  const Json map = Json::parse(data, data + size, nullptr, false);
  if (map.is_discarded()) return 0;
  if (const auto entry = VlessStaticNew::fromJson(map)) {
    const Json stored = entry->toJson();
    const auto back = VlessStaticNew::fromJson(stored);
    require(back.has_value());
    require(back->toJson() == stored);
  }
  return 0;
}
