#include "backend/installer_signature.h"

// Linux has no system-wide publisher signature for programs; the published digest is the check.
QString checkInstallerSignature(const QString &) { return {}; }

bool hasInstallerSignatureCheck() { return false; }
