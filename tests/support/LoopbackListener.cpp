/*
 * The constructor binds the socket, then a thread blocks in accept4 and starts one more thread per
 * client. Those threads are kept in connections_, under mutex_. stop() joins the accepting thread
 * first, so the list can no longer grow when it is taken over and joined.
 */
#include "support/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace mirl::test {

LoopbackListener::LoopbackListener(std::function<void(int socket)> serve, const std::string& what)
    : serve_(std::move(serve)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The destructor doesn't run after a throw here.
        if (listener_ >= 0) ::close(listener_);
        throw std::runtime_error("no loopback socket for the " + what);
    }
    // bind() was given port 0, so this is the port the kernel chose.
    port_ = ntohs(address.sin_port);
    accept_ = std::thread([this] {
        while (!stopping_) {
            int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) break;
            std::lock_guard guard(mutex_);
            connections_.emplace_back([this, client] { serve_(client); });
        }
    });
}

void LoopbackListener::stop() {
    if (stopping_.exchange(true)) return;
    ::shutdown(listener_, SHUT_RDWR);
    // The shutdown ends a blocked accept4; closing only after the join keeps the descriptor number
    // from being reused under that thread.
    accept_.join();
    ::close(listener_);
    std::vector<std::thread> running;
    {
        std::lock_guard guard(mutex_);
        running = std::move(connections_);
    }
    for (auto& connection : running) connection.join();
}

}  // namespace mirl::test
