#pragma once

#include "keys/vpn_key_new.h"

#include <QList>

#include <optional>
#include <string_view>

// The stored key list (a JSON array of the keys' stored forms) read into keys as its text is parsed,
// each server entry made as its object closes: the document tree of a subscription of many thousand
// entries would take several times the memory of the text, and only one entry's tree exists at a time.
//
// The keys are those of VpnKeyNew::fromJson over the parsed list: none when the text is not JSON or
// not an array; a key that cannot be read is left out; an element that is not an object ends the
// list (the keys before it stay).
QList<VpnKeyNew> readVpnKeyList(std::string_view utf8);

// The keys of the same list without their entries, read in a small part of that time: their ids,
// titles and links, for the first frame. They are the keys readVpnKeyList gives when the list is
// well-formed JSON (it gives none otherwise). nullopt when the text is not of the usual shape; the
// list is then read whole.
std::optional<QList<VpnKeyNew>> readVpnKeyHeaders(std::string_view utf8);
// The same, from the list as the preferences file holds it: the JSON form of the list's text, between
// its quotes (see Preferences::takeRaw), so that the list needs no decoding before the first frame.
std::optional<QList<VpnKeyNew>> readVpnKeyHeadersInText(std::string_view body);
