#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace mirl::test {

// Watches a folder for names that go away, so that a test can hold the thread it runs on (the
// main thread, as a busy program would) until another process has removed a file there.
class FileRemovalWatch {
public:
    explicit FileRemovalWatch(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_CLOEXEC)) {
        if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_DELETE | IN_MOVED_FROM);
    }
    ~FileRemovalWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileRemovalWatch(const FileRemovalWatch&) = delete;
    FileRemovalWatch& operator=(const FileRemovalWatch&) = delete;

    // Blocks until `name` is removed from the folder (created and removed after the watch began);
    // false when that did not happen within a bound that only a broken test reaches.
    bool blockUntilRemoved(const std::string& name) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        alignas(inotify_event) char buffer[4096];
        while (fd_ >= 0 && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            auto got = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; got > 0 && at < got;) {
                auto* event = reinterpret_cast<inotify_event*>(buffer + at);
                if (event->len > 0 && name == event->name) return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

private:
    int fd_;
};

}  // namespace mirl::test
