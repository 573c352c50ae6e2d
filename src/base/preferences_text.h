#pragma once

#include "base/json.h"

#include <QByteArrayView>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text of the preferences file read as a JSON object; nullopt when it is not one (not JSON at
// all, or JSON of another type), exactly as the JSON library's parser decides.
//
// The usual file, an object of texts only, is read directly: the library's parser keeps a copy of
// each text while it reads it and grows it step by step, several times the size of the key list
// (tens of megabytes) at once. Anything else is left to that parser.
// `spans`, when given, receives where each value's text stands in `text` (between its quotes), when
// the file was read directly; it stays empty otherwise.
struct PreferencesTextSpan {
  std::string name;
  qsizetype offset = 0;
  qsizetype size = 0;
};
//
// With `leaveFrom`, a text whose JSON form is at least that many bytes long is left as it is: it reads
// as null, and only its place is given (its bytes are not even checked).
std::optional<Json> readPreferencesText(QByteArrayView text, std::vector<PreferencesTextSpan> *spans = nullptr,
                                        qsizetype leaveFrom = -1);

// The text whose JSON form, between its quotes, is `body`; nullopt when it is not one.
std::optional<std::string> decodeJsonTextBody(QByteArrayView body);
// The JSON form of `text` between its quotes, as writeJsonText writes it.
std::string jsonTextBody(std::string_view text);

// A text written as its JSON form (quoted, escaped, malformed UTF-8 replaced), exactly as the
// library dumps it, handed to `write` in pieces of about `piece` bytes: the library's dump of the key
// list would be a second copy of it, grown step by step. false as soon as `write` fails.
bool writeJsonText(std::string_view text, const std::function<bool(std::string_view)> &write,
                   size_t piece = size_t(1) << 20);
