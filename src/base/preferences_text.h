#pragma once

#include "base/json.h"

#include <QByteArrayView>

#include <functional>
#include <optional>
#include <string_view>

// The text of the preferences file read as a JSON object; nullopt when it is not one (not JSON at
// all, or JSON of another type), exactly as the JSON library's parser decides.
//
// The usual file, an object of texts only, is read directly: the library's parser keeps a copy of
// each text while it reads it and grows it step by step, several times the size of the key list
// (tens of megabytes) at once. Anything else is left to that parser.
std::optional<Json> readPreferencesText(QByteArrayView text);

// A text written as its JSON form (quoted, escaped, malformed UTF-8 replaced), exactly as the
// library dumps it, handed to `write` in pieces of about `piece` bytes: the library's dump of the key
// list would be a second copy of it, grown step by step. false as soon as `write` fails.
bool writeJsonText(std::string_view text, const std::function<bool(std::string_view)> &write,
                   size_t piece = size_t(1) << 20);
