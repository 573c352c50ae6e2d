#include "backend/socket_shutdown.h"

#include <winsock2.h>

void shutdownSocket(socket_t socket) { ::shutdown(socket, SD_BOTH); }
