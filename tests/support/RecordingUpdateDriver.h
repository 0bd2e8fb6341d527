#pragma once

#include <deque>
#include <string>
#include <vector>

#include "core/updates/SoftwareUpdater.h"
#include "core/updates/UpdateSettings.h"

namespace mirl::test {

// The updater's standard interface, recorded: what it was asked to show, in order. Errors and
// "up to date" are acknowledged at once; the two questions keep their replies for the test
// (or answer with `autoAnswer` when set).
class RecordingUpdateDriver final : public UpdateUserDriver {
public:
    std::vector<std::string> shown;
    std::vector<std::string> errors;
    std::int64_t lastReceived = -1;
    std::int64_t lastExpected = -1;
    std::deque<Reply> pendingFound;
    std::deque<Reply> pendingReady;
    std::optional<UpdateChoice> autoAnswer;

    void showUpdateFound(const UpdateItem& item, UpdateState state, Reply reply) override {
        shown.push_back("found " + item.displayVersion + (state.userInitiated ? " user" : " background"));
        if (autoAnswer) return reply(*autoAnswer);
        pendingFound.push_back(std::move(reply));
    }
    void showReadyToInstall(Reply reply) override {
        shown.push_back("ready");
        if (autoAnswer) return reply(*autoAnswer);
        pendingReady.push_back(std::move(reply));
    }
    void showChecking() override { shown.push_back("checking"); }
    void showUpToDate(std::function<void()> acknowledged) override {
        shown.push_back("up to date");
        acknowledged();
    }
    void showError(const std::string& message, std::function<void()> acknowledged) override {
        shown.push_back("error");
        errors.push_back(message);
        acknowledged();
    }
    void showDownloadProgress(std::int64_t received, std::int64_t expected) override {
        if (lastReceived < 0) shown.push_back("downloading");
        lastReceived = received;
        lastExpected = expected;
    }
    void showInstalling() override { shown.push_back("installing"); }
    void showPackageManaged(const std::string& title, const std::string& message) override {
        shown.push_back("package: " + title + ": " + message);
    }
    void dismissUpdateInstallation() override { shown.push_back("dismissed"); }
};

// The updater's services a test starts from: its queue and defaults, the configuration's feed
// and key, version 1.0 on a 12.0.0 system. The test adds how the feed and archive arrive.
inline SoftwareUpdater::Services testUpdaterServices(MainQueue& queue, UserDefaults& defaults,
                                                     const UpdateConfiguration& config) {
    SoftwareUpdater::Services updater;
    updater.queue = &queue;
    updater.defaults = &defaults;
    updater.feedURL = config.feedURL;
    updater.publicKey = config.publicKey;
    updater.currentVersion = "1.0";
    updater.systemVersion = "12.0.0";
    return updater;
}

}  // namespace mirl::test
