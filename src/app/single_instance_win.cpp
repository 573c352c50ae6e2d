#include "app/single_instance.h"

// Named pipes share one namespace on the machine: the name is derived from the user's own
// application data folder, and the pipe is made for this user only (UserAccessOption). The owner of
// an answering pipe is not checked here.
QString SingleInstance::_serverNameFor(const QString &baseName) { return baseName; }

bool SingleInstance::_peerIsThisUser(qintptr) { return true; }
