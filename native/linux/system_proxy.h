// The desktop's proxy settings of the current user: GNOME's (gsettings) and, in a KDE session,
// KDE's (kioslaverc through kwriteconfig). What was set, and the user's own values before, are
// recorded in the user's own state folder, so the record of one user is never another's.
#pragma once

#include <string>

namespace kelmo_native {

// The answer when no desktop proxy settings can be changed at all.
extern const char *const kNoProxySettings;

// Points every available desktop's proxy at 127.0.0.1:port: "success", or an error text (with
// whatever was changed put back).
std::string setSystemProxy(int port);
// Puts back the user's own values where the proxy still holds exactly what this library set for
// this user (a proxy the user chose since is left alone), and forgets the record. What this process
// set is cleared even when the record on disk went missing.
void clearSystemProxy();

}  // namespace kelmo_native
