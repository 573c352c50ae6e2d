#pragma once

#include <string>
#include <string_view>

// Appends the code points of UTF-8 text to `out`. Strict, as a decoder of untrusted text must be:
// overlong forms, surrogates, code points past U+10FFFF and cut-off sequences are refused, and
// then `out` is left as it was and the result is false.
bool appendUtf8Decoded(std::string_view utf8, std::u32string &out);
