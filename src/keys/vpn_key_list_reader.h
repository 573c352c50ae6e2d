#pragma once

#include "keys/vpn_key_new.h"

#include <QList>

#include <string_view>

// The stored key list (a JSON array of the keys' stored forms) read into keys as its text is parsed,
// each server entry made as its object closes: the document tree of a subscription of many thousand
// entries would take several times the memory of the text, and only one entry's tree exists at a time.
//
// The keys are those of VpnKeyNew::fromJson over the parsed list: none when the text is not JSON or
// not an array; a key that cannot be read is left out; an element that is not an object ends the
// list (the keys before it stay).
QList<VpnKeyNew> readVpnKeyList(std::string_view utf8);
