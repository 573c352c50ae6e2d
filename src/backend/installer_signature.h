#pragma once

#include <QString>

// The operating system's own check of a program's publisher signature, where it has one (an
// Authenticode signature that chains to a trusted root on Windows). Empty when the file passes,
// else the reason. Blocks; run it off the UI thread.
QString checkInstallerSignature(const QString &path);

// Whether this operating system has such a check (Windows does, Linux does not).
bool hasInstallerSignatureCheck();
