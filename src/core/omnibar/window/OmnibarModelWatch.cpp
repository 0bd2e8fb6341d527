/*
 * Detects changes in the data behind the address bar's rows by comparing snapshots. start() stores
 * a signature and connects to the models; any signal leads to schedule(), which posts one check()
 * to the main queue. check() takes a new signature, renews the connections and calls changed_ only
 * if the value differs. Signals therefore only prompt a comparison, and a change that the
 * signature does not hold is not reported.
 */
#include "core/omnibar/window/OmnibarModelWatch.h"

#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/TabStrip.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowSplit.h"

namespace mirl {

namespace {

// The live tabs of `profileID` that a window's workspace lists, in its order.
std::vector<std::shared_ptr<BrowserTab>> workspaceTabs(const WindowTabStrip& window, const Uuid& profileID) {
    std::vector<std::shared_ptr<BrowserTab>> out;
    auto* runtime = window.window->application.runtime(profileID);
    auto workspace = window.tabStrip->workspaces.find(profileID);
    if (!runtime || workspace == window.tabStrip->workspaces.end()) return out;
    // The workspace supplies the order and the runtime the live tab. Saved entries with no live
    // tab, a disposed one, or one that belongs to another window are skipped.
    for (const auto& saved : workspace->second.tabs)
        if (auto tab = runtime->tab(saved.id);
            tab && !tab->isDisposed.get() && tab->windowID == window.window->id)
            out.push_back(tab);
    return out;
}

}  // namespace

OmnibarModelSignature OmnibarModelWatch::signatureNow() const {
    const bool palette = palette_();
    const WindowContext& window = window_.context;
    OmnibarModelSignature signature;
    const Uuid profileID = window.selectedProfileID.get();
    // The separator keeps neighbouring fields apart: without it, title "ab" with custom title "c"
    // would equal title "a" with custom title "bc". Missing titles count as empty.
    constexpr char separator = '\x1f';
    for (const auto& each : window_.everyWindowsTabs())
        for (const auto& tab : workspaceTabs(each, profileID)) {
            std::string entry = tab->id.toString();
            entry += separator;
            entry += tab->url.get() ? tab->url.get()->absoluteString() : toString(tab->page.get());
            entry += separator + tab->title.get();
            entry += separator + tab->customTitle.get().value_or("");
            entry += separator + tab->pinnedTitle.get().value_or("");
            signature.tabs.push_back(std::move(entry));
        }
    auto selected = window.selectedTab();
    if (selected) signature.selectedTab = selected->id;
    signature.split = window_.split.browserSplit.get();
    signature.favorites = window.profileRecord(profileID).favorites;
    signature.closedTabs = window_.closedTabIDs();
    // Outside palette text the media and profile fields keep their defaults, so muting a tab or
    // renaming a profile then causes no report.
    if (!palette) return signature;
    if (selected) {
        std::vector<bool> muted;
        for (const auto& source : selected->mediaSources.media.get()) muted.push_back(source.muted);
        signature.media = std::move(muted);
    }
    for (const auto& profile : window.application.profiles.get())
        signature.profiles.push_back(profile.id.toString() + profile.name);
    return signature;
}

OmnibarModelWatch::OmnibarModelWatch(Window window, std::function<bool()> palette,
                                     std::function<void()> changed)
    : window_(std::move(window)),
      windowAlive_(window_.context.aliveHandle()),
      palette_(std::move(palette)),
      changed_(std::move(changed)) {}

bool OmnibarModelWatch::windowLive() const {
    auto held = windowAlive_.lock();
    return held && *held;
}

OmnibarModelWatch::~OmnibarModelWatch() {
    // Ending the lifetime first makes a check still waiting in the queue return before it touches
    // this object. The connections hold a raw pointer to it, so they have to go as well.
    lifetime_.end();
    disconnect();
}

void OmnibarModelWatch::start() {
    running_ = true;
    signature_ = signatureNow();
    listen();
}

void OmnibarModelWatch::stop() {
    running_ = false;
    disconnect();
}

void OmnibarModelWatch::disconnect() {
    for (auto& connection : connections_) connection.disconnect();
    connections_.clear();
}

void OmnibarModelWatch::listen() {
    // Dropping the old connections first keeps a repeated call from following the same signal
    // twice.
    disconnect();
    auto follow = [this](sigc::signal<void()>& signal) {
        connections_.push_back(signal.connect([this] { schedule(); }));
    };
    follow(window_.context.application.objectWillChange);
    const Uuid profileID = window_.context.selectedProfileID.get();
    // The tab set can change with any of these, so the tabs followed are taken afresh each time.
    for (const auto& each : window_.everyWindowsTabs()) {
        follow(each.window->objectWillChange);
        for (const auto& tab : workspaceTabs(each, profileID)) follow(tab->objectWillChange);
    }
    if (auto selected = window_.context.selectedTab()) follow(selected->mediaSources.objectWillChange);
}

void OmnibarModelWatch::schedule() {
    // Ten signals before the queued turn runs still give one check. A stop() does not withdraw
    // that turn; check() sees running_ and does nothing, or serves the watch if it has been
    // started again.
    if (pending_ || !running_ || !windowLive()) return;
    pending_ = true;
    window_.context.application.environment().mainQueue.post([this, alive = lifetime_.weak()] {
        if (!Lifetime<OmnibarModelWatch>::get(alive)) return;
        // Cleared before check() so that a signal raised during the check can queue another.
        pending_ = false;
        check();
    });
}

void OmnibarModelWatch::check() {
    // A closed window's state can go before the view holding this watch.
    if (!running_ || !windowLive()) return stop();
    auto now = signatureNow();
    // Renewed even when the signature is equal, and before changed_ runs, so a stop() made from
    // that callback is not undone by new connections.
    listen();
    if (now == signature_) return;
    signature_ = std::move(now);
    changed_();
}

}  // namespace mirl
