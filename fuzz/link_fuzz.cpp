// vless:// link parsing: never crashes, and an accepted entry reads back from its stored form
// exactly as written.
#include "fuzz_support.h"

#include "keys/vless_static_new.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  quietDebugOutput();
  const QString link = textOf(data, size);
  const auto entry = VlessStaticNew::fromStaticLink(QStringLiteral("vless://") + link);
  if (!entry) return 0;
  const Json stored = entry->toJson();
  const auto back = VlessStaticNew::fromJson(Json::parse(stored.dump()));
  require(back.has_value());
  require(back->toJson() == stored);
  return 0;
}
