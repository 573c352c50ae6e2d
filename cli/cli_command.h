#pragma once

#include "base/console.h"

#include <QList>
#include <QString>
#include <QStringList>

// One subcommand of kelmovpn-cli. Each group lives in its own file and hands its list to main.cpp.
struct CliCommand {
  QString name;
  QString usage;  // the arguments, as shown by --help
  QString help;   // one line
  // The arguments after the name; the exit code (2 for wrong arguments).
  int (*run)(const QStringList &arguments);
};

// Results go to standard output (consoleWrite), diagnostics to standard error.
void writeError(const QString &line);

// The core configurations (config_commands.cpp).
QList<CliCommand> configCommands();
// Links and keys (key_commands.cpp).
QList<CliCommand> keyCommands();
// Connecting a key without the window (connect_commands.cpp).
QList<CliCommand> connectCommands();
