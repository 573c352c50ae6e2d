#pragma once

#include <QByteArray>
#include <QString>

// The console channel: standard output, for whoever runs the program from a terminal (the log
// file's own failures, a few progress lines, the command-line tool's output). Every write goes out
// at once, so lines of different writers never interleave out of order. Never a secret.

// `line` and a line break.
void console(const QString &line);
// `bytes` exactly as they are.
void consoleWrite(const QByteArray &bytes);
