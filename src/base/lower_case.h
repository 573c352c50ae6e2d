#pragma once

#include <string>
#include <string_view>

// Full Unicode lower-casing of a text, code point by code point, with the two rules that look
// beyond one code point: U+0130 becomes "i" and a combining dot above, and a capital sigma that
// ends a word becomes a final sigma. It gives the same text as Python's str.lower(), whose scores
// the location search reproduces.
void appendLowerCase(std::u32string_view text, std::u32string &out);
std::u32string toLowerCase(std::u32string_view text);
