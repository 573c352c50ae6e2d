#pragma once

#include <QString>

// Order of the locations in the picker.
enum class VlessSortType { byAlphabet, byPing };

inline QString vlessSortTypeName(VlessSortType type) {
  return type == VlessSortType::byAlphabet ? QStringLiteral("byAlphabet") : QStringLiteral("byPing");
}
