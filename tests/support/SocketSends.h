#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <string_view>

namespace mirl::test {

// Sends all of `bytes` on a connected socket, however the kernel splits them; false once the peer
// has gone (no SIGPIPE for it).
inline bool sendAllOnSocket(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        auto sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

}  // namespace mirl::test
