#pragma once

#include <atomic>
#include <filesystem>
#include <thread>

namespace mirl {

// Gives the file the engine is about to create a second name the moment it appears, on a thread
// of its own: the engine deletes what it wrote when its transfer fails, before the main thread
// hears of the failure or even of the first bytes (a closed socket after the bytes already
// waiting is a few milliseconds of the engine's work, a busy main thread far longer). The second
// name keeps those bytes. Watches until the link is made or the linker goes; a folder that can't
// be watched makes no link, and the owner links when it hears of the bytes.
class TransferFileLinker {
public:
    // Links `writing` to `kept` once `writing` exists (also when it exists already); `kept`
    // must not exist.
    TransferFileLinker(std::filesystem::path writing, std::filesystem::path kept);
    ~TransferFileLinker();
    TransferFileLinker(const TransferFileLinker&) = delete;
    TransferFileLinker& operator=(const TransferFileLinker&) = delete;

    // The link was made: `kept` names the engine's file.
    bool linked() const { return linked_; }

private:
    bool tryLink();
    void watch();

    const std::filesystem::path writing_;
    const std::filesystem::path kept_;
    int inotify_ = -1;
    int stop_ = -1;
    std::atomic<bool> linked_{false};
    std::thread thread_;
};

}  // namespace mirl
