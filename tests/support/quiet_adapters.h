#pragma once

#include "engine/net_adapters.h"

// Adapter commands for tests and benchmarks: the count always finds no stale adapter and removing
// does nothing, so nothing touches the machine's network devices.
inline NetAdapters::Options quietAdapterOptions() {
  return {{QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo 0")}},
          &NetAdapters::readDecimalCount,
          {QStringLiteral("true"), {}},
          {},
          NetAdapters::kCountTimeLimit};
}
