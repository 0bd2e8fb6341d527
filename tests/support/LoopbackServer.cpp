#include "support/LoopbackServer.h"

#include <stdexcept>

namespace mirl::test {

LoopbackServer::LoopbackServer() : LoopbackServer(std::make_unique<httplib::Server>(), "http") {}

LoopbackServer::LoopbackServer(std::unique_ptr<httplib::Server> server, std::string scheme)
    : owned_(std::move(server)), server(*owned_), scheme_(std::move(scheme)) {}

void LoopbackServer::start() {
    if (!server.is_valid()) throw std::runtime_error("the loopback server couldn’t be set up");
    // One request per connection: a kept-alive connection would hold stop() for seconds.
    server.set_keep_alive_max_count(1);
    port_ = server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("couldn’t bind a loopback port");
    // The socket is already listening, so requests queue until the thread accepts them.
    thread_ = std::thread([this] { server.listen_after_bind(); });
    // stop() does nothing until the server runs, so a server stopped before its thread got
    // that far would block the destructor in accept() for good.
    while (!server.is_running()) std::this_thread::yield();
}

LoopbackServer::~LoopbackServer() {
    server.stop();
    if (thread_.joinable()) thread_.join();
}

std::string LoopbackServer::url(const std::string& path) const { return scheme_ + "://" + host() + path; }

std::string LoopbackServer::host() const { return "127.0.0.1:" + std::to_string(port_); }

}  // namespace mirl::test
