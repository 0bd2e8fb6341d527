#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mirl::test {

// A loopback port nothing listens on: one the system just gave out and took back; 0 when it
// gave none.
inline int closedPort() {
    int listening = socket(AF_INET, SOCK_STREAM, 0);
    if (listening < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (bind(listening, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(listening, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        address.sin_port = 0;
    close(listening);
    return ntohs(address.sin_port);
}

}  // namespace mirl::test
