#pragma once

#include <QUrl>

#include <functional>

// Opens an address outside the program. The program uses the desktop's handler; tests put their own
// in its place to see what would have been opened.
using UrlOpener = std::function<void(const QUrl &)>;

// The desktop's handler for the address (the default browser for web links); what comes of it is
// ignored.
UrlOpener desktopUrlOpener();
