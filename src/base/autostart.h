#pragma once

#include <QString>

// The entry that starts the program when the user logs in, with `--autostart` (the program then
// shows only its tray icon). Linux: ~/.config/autostart/kelmovpn.desktop ($XDG_CONFIG_HOME);
// Windows: a value of the user's Run key. Entries that older versions made (without the option) are
// not this entry: the native library's DeleteAutorun removes those at start-up.
namespace autostart {

inline constexpr char kOption[] = "--autostart";

// True when the entry is there and starts the program with the option.
bool isEnabled();
// Writes the entry for `program` (the executable's full path), or removes it. An error text, empty
// when done.
QString setEnabled(bool enabled, const QString &program);

}  // namespace autostart
