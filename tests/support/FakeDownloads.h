/*
 * Replaces what surrounds a download with parts the test controls: the transfer, the dialogs, the
 * window, the application host and the launcher. Callbacks handed to the transfer and the dialogs
 * are stored, and the test fires them through methods such as receive(), finish() or a recorded
 * question's answer. The window runs its sheets one after another, and the host looks windows,
 * profiles and permissions up in plain containers the test fills. Two helpers at the end build
 * items and transfers in a given state.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/downloads/DownloadDialogs.h"
#include "core/downloads/DownloadFeedback.h"
#include "core/downloads/DownloadItem.h"
#include "core/downloads/DownloadManager.h"
#include "core/downloads/DownloadHost.h"
#include "core/downloads/DownloadWindow.h"
#include "core/downloads/LauncherEntry.h"
#include "core/web/DownloadTransfer.h"

namespace mirl::test {

// A transfer whose engine is the test: it reports what the test says, and writes the bytes the
// test gives into the file its destination answer named.
class ScriptedTransfer final : public DownloadTransfer {
public:
    explicit ScriptedTransfer(std::string address = "https://files.test/notes.txt") : address_(std::move(address)) {}

    std::optional<std::string> originalAddress() const override { return address_; }
    std::int64_t receivedBytes() const override { return received; }
    std::int64_t expectedBytes() const override { return expected; }
    // 50 of 200 bytes gives 0.25. An unknown or zero length gives 0, which also avoids dividing by
    // zero.
    double fractionCompleted() const override {
        return expected > 0 ? static_cast<double>(received) / static_cast<double>(expected) : 0;
    }
    std::optional<std::string> userAgent() const override { return agent; }
    void follow(DownloadTransferEvents e) override { events = std::move(e); }
    // Drops the events before answering, so a cancelled transfer reports nothing more: receive()
    // then only counts and writes, while finish() and fail() must not be called, as their
    // callbacks are empty. With answersCancelAtOnce off, the caller waits until the test calls
    // answerCancel().
    void cancel(bool keepPartial, std::function<void(std::optional<Bytes>)> done) override {
        ++cancels;
        keptPartial = keepPartial;
        events = {};
        cancelDone = std::move(done);
        if (answersCancelAtOnce) answerCancel();
    }

    // The engine asks for a destination; the answer lands in `destination`.
    void askDestination(const std::string& suggested, DownloadResponse response = {}) {
        // Only a positive length replaces the expected size, so a response without one leaves it
        // as it was.
        if (response.expectedLength > 0) expected = response.expectedLength;
        asked = true;
        events.decideDestination(response, suggested, [this](std::optional<std::filesystem::path> path) {
            // Kept apart from the path because an answer may hold none: answered with an empty
            // destination means refused, not still waiting.
            answered = true;
            destination = std::move(path);
        });
    }
    // Bytes arrive (written to the destination when one was answered).
    void receive(const std::string& bytes) {
        if (destination) {
            // Appends and closes the file on each call, so earlier chunks stay and the new bytes
            // are in the file before progressed runs. Bytes that come before a destination is
            // known are counted but not written.
            std::ofstream out(*destination, std::ios::binary | std::ios::app);
            out << bytes;
        }
        received += static_cast<std::int64_t>(bytes.size());
        if (events.progressed) events.progressed();
    }
    void finish() { events.finished(); }
    void fail(const std::string& message, std::optional<Bytes> resumeData = std::nullopt) {
        events.failed(message, std::move(resumeData));
    }
    void answerCancel() {
        // Moves the callback out before running it, so it is answered once. Resume data goes along
        // only if the cancel asked to keep the partial file.
        if (auto done = std::move(cancelDone)) done(keptPartial ? std::optional(resumeData) : std::nullopt);
    }

    DownloadTransferEvents events;
    // The agent the engine says the transfer asks with.
    std::optional<std::string> agent;
    std::int64_t received = 0;
    // Below 1 the total counts as unknown, and the fraction stays 0.
    std::int64_t expected = -1;
    bool asked = false;
    bool answered = false;
    std::optional<std::filesystem::path> destination;
    int cancels = 0;
    bool keptPartial = false;
    bool answersCancelAtOnce = true;
    Bytes resumeData{"{\"version\":1,\"address\":\"https://files.test/notes.txt\"}"};
    std::function<void(std::optional<Bytes>)> cancelDone;

private:
    std::string address_;
};

// A dialog on screen until the test answers it, or until it is ended.
class FakeDialog final : public DownloadDialog {
public:
    explicit FakeDialog(std::function<void()> onEnd) : onEnd_(std::move(onEnd)) {}
    void end() override {
        // Takes the callback out first, so ending the dialog a second time does nothing.
        if (auto onEnd = std::move(onEnd_)) onEnd();
    }

private:
    std::function<void()> onEnd_;
};

// The questions shown, answered by the test.
class FakeDownloadDialogs final : public DownloadDialogs {
public:
    struct Permission {
        DownloadPermissionAlert alert;
        std::function<void(std::optional<bool>)> answer;
    };
    struct Destination {
        std::string name;
        std::function<void(std::optional<std::filesystem::path>)> answer;
    };

    // The recorded question and the returned dialog share one callback, and whichever acts first
    // uses it up. A test's true or false arrives as given, while ending the dialog answers with no
    // value; a late answer after that is ignored. Dropping the dialog without end() answers
    // nothing.
    std::shared_ptr<DownloadDialog> askPermission(DownloadWindow&, const DownloadPermissionAlert& alert,
                                                  std::function<void(std::optional<bool>)> answer) override {
        auto shared = std::make_shared<std::function<void(std::optional<bool>)>>(std::move(answer));
        permissions.push_back({alert, [shared](std::optional<bool> d) {
                                   if (auto a = std::move(*shared)) a(d);
                               }});
        return std::make_shared<FakeDialog>([shared] {
            if (auto a = std::move(*shared)) a(std::nullopt);
        });
    }
    std::shared_ptr<DownloadDialog> chooseDestination(
        DownloadWindow&, const std::string& name,
        std::function<void(std::optional<std::filesystem::path>)> answer) override {
        // Shared in the same way as for permissions, so a path chosen after the dialog has ended
        // goes nowhere. No value stands for both a declined choice and an ended dialog.
        auto shared = std::make_shared<std::function<void(std::optional<std::filesystem::path>)>>(std::move(answer));
        destinations.push_back({name, [shared](std::optional<std::filesystem::path> p) {
                                    if (auto a = std::move(*shared)) a(std::move(p));
                                }});
        return std::make_shared<FakeDialog>([shared] {
            if (auto a = std::move(*shared)) a(std::nullopt);
        });
    }

    std::vector<Permission> permissions;
    std::vector<Destination> destinations;
};

// A window with a sheet queue of its own (one sheet at a time) and a page to resume from.
class FakeDownloadWindow final : public DownloadWindow, public DownloadFeedbackWindow {
public:
    // The feedback gets a reference to this window. It is declared last, so the other fields exist
    // before it is built and outlive it.
    FakeDownloadWindow(MainQueue& queue, Uuid profileID) : profile(profileID), feedback(queue, *this) {}

    Uuid windowID() const override { return id; }
    Uuid selectedProfileID() const override { return profile; }
    bool isOnScreen() const override { return onScreen; }
    std::shared_ptr<WebPage> selectedPage() override { return page; }
    std::optional<std::string> userAgentFor(const std::string& address) const override {
        // Noted even though the method is const, hence the mutable list. Every address gets the
        // same agent back.
        agentsAskedFor.push_back(address);
        return siteAgent;
    }
    void postStatusNotice(const std::string& icon, const std::string& text, bool) override {
        // Icon and text are joined by a space, so "x" and "Saved" are recorded as "x Saved". The
        // last argument is ignored.
        notices.push_back(icon + " " + text);
    }
    DownloadFeedback& downloadFeedback() override { return feedback; }
    void enqueueSheet(std::function<void(std::function<void()>)> start, std::function<void()> cancel) override {
        sheets.push_back({std::move(start), std::move(cancel)});
        presentNext();
    }
    // Starts the next sheet unless one is up. With A and B queued, A starts and B waits until A
    // calls the function it was given, which clears the flag and comes back here for B.
    void presentNext() {
        if (presenting || sheets.empty()) return;
        auto next = std::move(sheets.front());
        // Removed before either callback runs, as both may enqueue or present again and must not
        // meet this entry twice.
        sheets.erase(sheets.begin());
        // An off-screen window cancels the sheet instead and moves on, so everything waiting is
        // cancelled in turn. A sheet already up is not affected.
        if (!onScreen) {
            next.second();
            presentNext();
            return;
        }
        // Set before the sheet starts, because a sheet may finish within that very call, and
        // setting it afterwards would block the queue for good.
        presenting = true;
        next.first([this] {
            presenting = false;
            presentNext();
        });
    }

    bool sidebarPresented() const override { return sidebarShown; }
    bool hoveredSidebar() const override { return hovered; }
    void setHoveredSidebar(bool value) override { hovered = value; }
    bool keepsSidebar() const override { return keeps; }

    Uuid id = Uuid::make();
    Uuid profile;
    bool onScreen = true;
    std::shared_ptr<WebPage> page;
    // The agent the selected tab gives any site, and the addresses it was asked for.
    std::optional<std::string> siteAgent;
    mutable std::vector<std::string> agentsAskedFor;
    std::vector<std::string> notices;
    std::vector<std::pair<std::function<void(std::function<void()>)>, std::function<void()>>> sheets;
    bool presenting = false;
    bool sidebarShown = true;
    bool hovered = false;
    bool keeps = false;
    DownloadFeedback feedback;
};

// The application's side: its windows, profiles and their stored choices.
class FakeDownloadHost final : public DownloadHost {
public:
    std::shared_ptr<DownloadWindow> downloadWindow(const Uuid& windowID) override {
        for (const auto& window : windows)
            if (window->id == windowID) return window;
        return nullptr;
    }
    bool hasProfile(const Uuid& id) const override { return profiles.contains(id); }
    // An unknown profile counts as not private; hasProfile() tells the two cases apart.
    bool isPrivateProfile(const Uuid& id) const override {
        auto found = profiles.find(id);
        return found != profiles.end() && found->second;
    }
    // No value means that no choice is stored, which differs from a stored refusal.
    std::optional<bool> downloadPermission(const Uuid& id, const std::string& site) const override {
        auto found = permissions.find({id, site});
        return found == permissions.end() ? std::nullopt : std::optional(found->second);
    }
    void setDownloadPermission(bool allowed, const std::string& site, const Uuid& id) override {
        permissions[{id, site}] = allowed;
    }
    bool asksBeforeDownloading() const override { return asks; }
    bool isApplicationActive() const override { return active; }
    // A null pointer plays an application that has no way to ask. Otherwise the host keeps
    // ownership of the dialogs.
    DownloadDialogs* downloadDialogs() override { return showsDialogs ? &dialogs : nullptr; }
    // Opening, showing and copying are only recorded, so nothing on the desktop is touched.
    void openFile(const std::filesystem::path& file) override { opened.push_back(file); }
    void showInFileManager(const std::filesystem::path& file) override { shown.push_back(file); }
    void copyText(const std::string& text) override { copied.push_back(text); }

    std::vector<std::shared_ptr<FakeDownloadWindow>> windows;
    // Profile ids, with whether they are private.
    std::map<Uuid, bool> profiles;
    // Keyed by profile and site together, so two profiles can hold different choices for the same
    // site.
    std::map<std::pair<Uuid, std::string>, bool> permissions;
    bool asks = true;
    bool active = true;
    bool showsDialogs = true;
    FakeDownloadDialogs dialogs;
    std::vector<std::filesystem::path> opened, shown;
    std::vector<std::string> copied;
};

// A download of `profile` put at the front of `manager`'s list, shaped by `shape` first.
inline std::shared_ptr<DownloadItem> addDownload(DownloadManager& manager, const Uuid& profile,
                                                 const std::function<void(DownloadItem&)>& shape = {}) {
    auto item = std::make_shared<DownloadItem>(Uuid::make(), profile, Uuid::make(), Date{});
    // Shaped before the insert, so the manager first meets the item in its final state.
    if (shape) shape(*item);
    manager.insert(item);
    return item;
}

// A transfer that has `done` of `total` bytes (a total below 1: unknown).
inline std::shared_ptr<ScriptedTransfer> transferAt(std::int64_t done, std::int64_t total) {
    auto transfer = std::make_shared<ScriptedTransfer>();
    // Set directly, without receive(), so no file is written and no progress is reported. 30 of
    // 120 bytes starts the transfer at a fraction of 0.25.
    transfer->received = done;
    transfer->expected = total;
    return transfer;
}

// What the launcher was told, in order.
class RecordingLauncher final : public LauncherEntry {
public:
    void update(const LauncherProgress& progress) override { updates.push_back(progress); }
    std::vector<LauncherProgress> updates;
};

}  // namespace mirl::test
