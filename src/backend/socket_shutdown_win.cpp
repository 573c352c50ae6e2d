#include "backend/socket_shutdown.h"

#include <winsock2.h>

void shutdownSocket(qintptr socket) { ::shutdown(SOCKET(socket), SD_BOTH); }
