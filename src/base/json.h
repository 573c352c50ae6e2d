#pragma once

#include <nlohmann/json.hpp>

// The program's JSON. Objects keep their members in the order they were written: that order is part
// of what the program writes (stored forms, request bodies, core configurations).
using Json = nlohmann::ordered_json;

// The parser's event interface, for reading a large document without building its whole tree.
using JsonSax = nlohmann::json_sax<Json>;
using JsonException = nlohmann::detail::exception;
