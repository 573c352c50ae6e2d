#pragma once

#include <QtGlobal>

// Ends both directions of a connected socket without closing it, so that a read blocked on it in
// another thread returns at once. The descriptor stays valid until its owner closes it.
void shutdownSocket(qintptr socket);
