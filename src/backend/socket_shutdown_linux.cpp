#include "backend/socket_shutdown.h"

#include <sys/socket.h>

void shutdownSocket(socket_t socket) { ::shutdown(socket, SHUT_RDWR); }
