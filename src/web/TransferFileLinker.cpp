/*
 * Waits for a file to appear in a folder and hard-links it under a second name. The constructor
 * sets up the inotify watch and tries the link at once; if that fails, a thread runs `watch` until
 * a link succeeds, polling fails or the destructor signals the eventfd.
 */
#include "web/TransferFileLinker.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace mirl {

TransferFileLinker::TransferFileLinker(std::filesystem::path writing, std::filesystem::path kept)
    : writing_(std::move(writing)), kept_(std::move(kept)) {
    inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    // The watch is in place before the engine is told where to write, so no creation is missed.
    const bool watching = inotify_ >= 0 && stop_ >= 0 &&
                          ::inotify_add_watch(inotify_, writing_.parent_path().c_str(),
                                              IN_CREATE | IN_MOVED_TO | IN_ONLYDIR) >= 0;
    if (!watching || tryLink()) return;
    thread_ = std::thread([this] { watch(); });
}

TransferFileLinker::~TransferFileLinker() {
    if (thread_.joinable()) {
        std::uint64_t one = 1;
        // Makes `stop_` readable, which wakes the thread from its endless poll. The descriptors
        // are closed after the join because the thread still uses them until then.
        [[maybe_unused]] auto written = ::write(stop_, &one, sizeof one);
        thread_.join();
    }
    if (inotify_ >= 0) ::close(inotify_);
    if (stop_ >= 0) ::close(stop_);
}

bool TransferFileLinker::tryLink() {
    if (::link(writing_.c_str(), kept_.c_str()) == 0) {
        linked_ = true;
        return true;
    }
    return false;
}

void TransferFileLinker::watch() {
    alignas(inotify_event) char buffer[4096];
    const std::string name = writing_.filename().string();
    for (;;) {
        pollfd ready[2] = {{inotify_, POLLIN, 0}, {stop_, POLLIN, 0}};
        if (::poll(ready, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (ready[1].revents) return;
        ssize_t got;
        // The descriptor is non-blocking, so once the queue is drained the read fails and control
        // returns to the poll.
        while ((got = ::read(inotify_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < got;) {
                auto* event = reinterpret_cast<inotify_event*>(buffer + at);
                // Records vary in length: `len` counts the padded name that follows the header.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                // Events were lost, perhaps the awaited one, so the link is tried without a name
                // to compare.
                if (event->mask & IN_Q_OVERFLOW) {
                    if (tryLink()) return;
                    continue;
                }
                if (event->len > 0 && name == event->name && tryLink()) return;
            }
        }
    }
}

}  // namespace mirl
