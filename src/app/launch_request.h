#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the program was started with. `--autostart` (the log-in entry, base/autostart.h): only the tray
// icon shows. A `vless://` link (the desktop passes one when the user opens such a link): the key
// editor opens with it, checked as if pasted and added only when the user saves. Anything else, and
// a link that is malformed or longer than 64 KiB, is refused with a log line and changes nothing.
struct LaunchRequest {
  static constexpr qsizetype kMaxLinkBytes = 64 * 1024;

  bool autostart = false;
  std::optional<QString> link;

  // The arguments after the program's name.
  static LaunchRequest fromArguments(const QStringList &arguments);
  // A link from the command line or from a later start (SingleInstance): the link, or nothing
  // after a log line that says why (never the link itself: it holds the user's id).
  static std::optional<QString> acceptLink(const QString &text);
};
