#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/downloads/DownloadManager.h"
#include "support/FakeDownloads.h"
#include "support/FakeWebPage.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/TempDir.h"

namespace mirl::test {

inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A download manager on the manual clock, with one window of one profile, a temporary data
// folder and the files of the user's downloads beside it.
struct DownloadFixture : ::testing::Test {
    ManualClock clock;
    ManualMainQueue queue{clock};
    ManualBackgroundQueue background;
    TempDir folder;
    FakeDownloadHost host;
    Uuid profile = Uuid::make();
    std::shared_ptr<FakeDownloadWindow> window = std::make_shared<FakeDownloadWindow>(queue, profile);
    std::unique_ptr<DownloadManager> manager;
    std::filesystem::path saved;

    void SetUp() override {
        background.runsAtOnce = true;
        host.profiles[profile] = false;
        host.windows.push_back(window);
        saved = folder / "Downloads";
        std::filesystem::create_directories(saved);
        std::filesystem::create_directories(folder / "mirl");
        makeManager();
    }

    void makeManager() {
        manager = std::make_unique<DownloadManager>(queue, clock, background);
        manager->host = &host;
        manager->homeTrash = folder / "Trash";
        manager->setup(folder / "mirl");
    }

    std::filesystem::path transfers() const { return folder / "mirl" / "Transfers"; }
    std::filesystem::path records() const { return folder / "mirl" / "downloads.json"; }

    std::shared_ptr<ScriptedTransfer> start(std::shared_ptr<FakeDownloadWindow> from = nullptr,
                                            std::string address = "https://files.test/notes.txt") {
        if (!from) from = window;
        auto transfer = std::make_shared<ScriptedTransfer>(std::move(address));
        manager->registerDownload({transfer, from->id, from->profile, {}, std::nullopt});
        return transfer;
    }
    DownloadItem& front() { return *manager->items().front(); }
    void settle() {
        background.runAll();
        queue.runUntilIdle();
    }
    // Allows the site without asking and saves under `name` in the downloads folder.
    void allowAndSaveAs(const std::string& name) {
        host.asks = false;
        manager->destinationChooser = [this, name](DownloadItem&, auto answer) { answer(saved / name); };
    }
    // A download saved as `name` in a folder of the downloads that goes before its transfer ends:
    // the save fails, and the finished transfer waits to be saved again.
    std::shared_ptr<ScriptedTransfer> finishWithoutItsFolder(const std::string& subfolder,
                                                             const std::string& name,
                                                             const DownloadResponse& answer,
                                                             const std::string& bytes) {
        allowAndSaveAs(subfolder + "/" + name);
        std::filesystem::create_directories(saved / subfolder);
        auto transfer = start();
        transfer->askDestination(name, answer);
        transfer->receive(bytes);
        std::filesystem::remove_all(saved / subfolder);
        transfer->finish();
        settle();
        return transfer;
    }
};

}  // namespace mirl::test
