#include "backend/socket_shutdown.h"

#include <sys/socket.h>

void shutdownSocket(qintptr socket) { ::shutdown(int(socket), SHUT_RDWR); }
