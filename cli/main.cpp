// kelmovpn-cli: runs one subcommand and exits. `kelmovpn-cli --help` lists them.
#include "cli_command.h"

#include <QCoreApplication>

#include <cstdio>

void writeError(const QString &line) {
  const QByteArray bytes = line.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

namespace {

QList<CliCommand> allCommands() { return configCommands() + keyCommands() + connectCommands(); }

void printHelp(const QList<CliCommand> &commands) {
  QString text = QStringLiteral("usage: kelmovpn-cli COMMAND ARGUMENTS...\n\ncommands:\n");
  for (const CliCommand &command : commands) {
    text += QStringLiteral("  %1 %2\n      %3\n").arg(command.name, command.usage, command.help);
  }
  consoleWrite(text.toUtf8());
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QStringList arguments = QCoreApplication::arguments().mid(1);
  const QList<CliCommand> commands = allCommands();
  if (arguments.isEmpty() || arguments.front() == QLatin1String("--help") || arguments.front() == QLatin1String("-h")) {
    printHelp(commands);
    return arguments.isEmpty() ? 2 : 0;
  }
  const QString name = arguments.takeFirst();
  for (const CliCommand &command : commands) {
    if (command.name == name) return command.run(arguments);
  }
  writeError(QStringLiteral("kelmovpn-cli: unknown command \"%1\"; see --help").arg(name));
  return 2;
}
