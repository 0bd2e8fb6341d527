#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/tabs/TabHost.h"
#include "core/base/Resources.h"
#include "core/web/DownloadTransfer.h"
#include "core/web/WebPage.h"

namespace mirl::test {

// A page that loads nothing: it records what it is asked and lets the test play the engine's
// part (navigation events, script answers, its back/forward list).
class FakeWebPage final : public WebPage {
public:
    struct Entry final : HistoryItem {
        explicit Entry(std::string a) : address_(std::move(a)) {}
        std::string address() const override { return address_; }
        std::string title() const override { return address_; }
        std::string address_;
    };
    struct State final : SessionState {
        BackForwardList list;
    };
    // The engine's answer to a script. Answering may release the page, and this record with
    // it, while the callback still runs, so the callback is kept alive until it returns.
    class Answer {
    public:
        explicit Answer(ScriptCallback callback) : callback_(std::make_shared<ScriptCallback>(std::move(callback))) {}
        void operator()(const ScriptResult& result) const {
            auto running = callback_;
            if (*running) (*running)(result);
        }

    private:
        std::shared_ptr<ScriptCallback> callback_;
    };
    struct Script {
        std::string source;
        ScriptWorld world;
        Answer done;
    };

    // The scripts run so far, without the query for declared icons that every finished load
    // makes.
    std::vector<Script*> scriptsBesidesIconQuery() {
        static const std::string query = resourceBytes("scripts/favicon-links.js").value_or("");
        std::vector<Script*> out;
        for (auto& script : scripts)
            if (script.source != query) out.push_back(&script);
        return out;
    }

    void setDelegate(WebPageDelegate* d) override { delegate = d; }
    NavigationHandle loadHTML(const std::string& html, const std::string& baseAddress) override {
        htmlLoads.emplace_back(html, baseAddress);
        return ++lastHandle;
    }
    // The documents shown with their base addresses, in order.
    std::vector<std::pair<std::string, std::string>> htmlLoads;

    // A download the page was asked to start (an address) or to resume (resume data); the test
    // hands the transfer to `started`.
    struct DownloadStart {
        std::string address;
        std::optional<Bytes> resumeData;
        std::function<void(std::shared_ptr<DownloadTransfer>)> started;
        // The agent a start was asked to go with.
        std::optional<std::string> userAgent;
    };
    std::vector<DownloadStart> downloadStarts;
    void startDownload(const std::string& a, const std::optional<std::string>& agent,
                       std::function<void(std::shared_ptr<DownloadTransfer>)> started) override {
        downloadStarts.push_back({a, std::nullopt, std::move(started), agent});
    }
    void resumeDownload(const Bytes& data, std::function<void(std::shared_ptr<DownloadTransfer>)> started) override {
        downloadStarts.push_back({"", data, std::move(started), std::nullopt});
    }
    NavigationHandle load(const std::string& a) override {
        loads.push_back(a);
        ruleListsAtLoads.push_back(contentRuleLists.size());
        pendingAddress = a;
        return ++lastHandle;
    }
    NavigationHandle reload() override {
        ++reloads;
        return ++lastHandle;
    }
    // No handle when `reloadStarts` is off: the page started nothing.
    NavigationHandle reloadFromOrigin() override { return reloadStarts ? reload() : 0; }
    void stop() override { ++stops; }
    std::optional<NavigationHandle> goBack() override { return std::nullopt; }
    std::optional<NavigationHandle> goForward() override { return std::nullopt; }
    bool canGoBack() const override { return !list.back.empty(); }
    bool canGoForward() const override { return !list.forward.empty(); }
    BackForwardList backForwardList() const override {
        ++listReads;
        return list;
    }
    // How often the back/forward list was read.
    mutable std::size_t listReads = 0;
    std::optional<NavigationHandle> goToHistoryItem(const HistoryItemRef& item) override {
        wentTo.push_back(item);
        return ++lastHandle;
    }
    std::shared_ptr<SessionState> sessionState() const override {
        if (!list.current) return nullptr;
        auto state = std::make_shared<State>();
        state->list = list;
        return state;
    }
    void setSessionState(const SessionState& state) override { list = static_cast<const State&>(state).list; }
    std::optional<NavigationHandle> restoreSessionState(const SessionState& state) override {
        setSessionState(state);
        ++restores;
        if (!list.current) return std::nullopt;
        pendingAddress = list.current->address();
        return ++lastHandle;
    }
    std::string title() const override { return pageTitle; }
    std::string address() const override { return currentAddress; }
    double progress() const override { return pageProgress; }
    bool isLoading() const override { return pageLoading; }
    bool hasOnlySecureContent() const override { return onlySecureContent; }
    bool isInElementFullscreen() const override { return fullscreen; }
    void takeSnapshot(double width, double height, int snapshotWidth,
                      std::function<void(std::shared_ptr<const PageSnapshot>)> done) override {
        snapshots.push_back({width, height, snapshotWidth, std::move(done)});
    }
    bool isInWindow() const override { return inWindow; }
    double viewWidth() const override { return width; }
    double viewHeight() const override { return height; }
    bool isCapturingMedia() const override { return capturingMedia; }
    CaptureState captureState(CaptureDevice device) const override {
        return device == CaptureDevice::camera ? cameraState : microphoneState;
    }
    void setCaptureState(CaptureDevice device, CaptureState state, std::function<void()> done) override {
        (device == CaptureDevice::camera ? cameraState : microphoneState) = state;
        if (done) done();
    }
    CaptureState cameraState = CaptureState::none;
    CaptureState microphoneState = CaptureState::none;
    bool isInspectorShown() const override { return inspectorShown; }
    std::optional<RgbaColor> themeColor() const override { return std::nullopt; }
    std::optional<RgbaColor> underPageBackgroundColor() const override { return std::nullopt; }
    void evaluateScript(const std::string& s, ScriptWorld w, ScriptCallback done) override {
        scripts.push_back({s, w, Answer(std::move(done))});
    }
    void evaluateScriptInFrame(std::uint64_t frameID, const std::string& s,
                               FrameScriptCallback done) override {
        frameScripts.push_back({frameID, s, std::move(done)});
    }
    void addUserScript(const UserScript& script) override { userScripts.push_back(script); }
    void removeAllUserScripts() override {
        userScripts.clear();
        extensionScriptsIn = false;
    }
    void addExtensionUserScripts() override { extensionScriptsIn = true; }
    // The extensions' scripts were put in again after the last removal.
    bool extensionScriptsIn = true;
    void addScriptMessageHandler(const std::string& name, ScriptMessageHandler handler) override {
        messageHandlers[name] = std::move(handler);
        ++handlerRegistrations;
    }
    void removeScriptMessageHandler(const std::string& name) override { messageHandlers.erase(name); }
    void addContentRuleList(const ContentRuleListRef& list) override {
        if (std::find(contentRuleLists.begin(), contentRuleLists.end(), list) == contentRuleLists.end())
            contentRuleLists.push_back(list);
    }
    void removeContentRuleList(const ContentRuleListRef& list) override { std::erase(contentRuleLists, list); }
    void callAsyncScript(const std::string& body, const JsonValue& arguments, ScriptWorld w,
                         ScriptCallback done) override {
        asyncScripts.push_back({body, arguments});
        asyncAnswers.push_back(std::move(done));
        (void)w;
    }
    std::optional<std::string> customUserAgent() const override { return agent; }
    void setCustomUserAgent(const std::optional<std::string>& a) override {
        agent = a;
        ++agentWrites;
    }
    double pageZoom() const override { return zoom; }
    void setPageZoom(double z) override {
        zoom = z;
        ++zoomWrites;
    }
    void setJavaScriptCanOpenWindowsAutomatically(bool allowed) override { popups = allowed; }
    void setDeveloperExtrasEnabled(bool enabled) override { developerExtras = enabled; }
    InactiveSchedulingPolicy inactiveSchedulingPolicy() const override { return policy; }
    void setInactiveSchedulingPolicy(InactiveSchedulingPolicy p) override {
        policy = p;
        ++activityWrites;
    }
    bool prefersNear60FPSByDefault() const override { return true; }
    bool prefersNear60FPS() const override { return near60FPS; }
    void setPrefersNear60FPS(bool prefers) override {
        near60FPS = prefers;
        ++activityWrites;
    }
    // What the activity pass set, and how many settings it wrote.
    InactiveSchedulingPolicy policy = InactiveSchedulingPolicy::throttle;
    bool near60FPS = true;
    int activityWrites = 0;
    void pauseAllMedia() override {}
    void tryClose() override {}
    void terminateWebProcess() override { webProcessTerminated_.emit(); }
    void find(const FindRequest& request) override { finds.push_back(request); }
    void hideFindResults() override { ++findResultsHidden; }
    void answerFind(const FindAnswer& answer) { findAnswered_.emit(answer); }
    std::vector<FindRequest> finds;
    int findResultsHidden = 0;

    // Plays a whole load of `address` with `title`: the policy question, start, the main frame's
    // question, commit, finish.
    void finishLoad(NavigationHandle handle, const std::string& address, const std::string& title) {
        NavigationAction action;
        action.address = address;
        if (delegate && delegate->decideNavigationPolicy(action) != NavigationPolicy::allow) return;
        navigationStarted_.emit(handle);
        if (delegate) {
            WebpagePreferences preferences;
            if (delegate->decideMainFrameNavigation(action, preferences) != NavigationPolicy::allow) {
                // The engine stops the load before its commit.
                navigationFailed_.emit(handle, {NavigationError::Kind::interruptedByPolicyChange, "stopped"});
                return;
            }
            javaScript = preferences.allowsContentJavaScript;
        }
        currentAddress = address;
        auto entry = std::make_shared<Entry>(address);
        if (list.current) list.back.insert(list.back.begin(), list.current);
        list.current = entry;
        list.forward.clear();
        navigationCommitted_.emit(handle);
        pageTitle = title;
        navigationFinished_.emit(handle);
    }
    void emitStarted(NavigationHandle h) { navigationStarted_.emit(h); }
    void emitCommitted(NavigationHandle h) { navigationCommitted_.emit(h); }
    void emitFinished(NavigationHandle h) { navigationFinished_.emit(h); }
    void emitFailed(NavigationHandle h, NavigationError e) { navigationFailed_.emit(h, e); }
    void emitTitle() { titleChanged_.emit(); }
    void emitAddress() { addressChanged_.emit(); }
    // Plays the browser's script in a frame sending a message; false when no handler takes it.
    bool postMessage(const std::string& name, JsonValue body, FrameInfo frame) {
        auto it = messageHandlers.find(name);
        if (it == messageHandlers.end()) return false;
        it->second(ScriptMessage{name, std::move(body), std::move(frame)});
        return true;
    }
    void emitFormSubmitted(const FormSubmission& submission) { formSubmitted_.emit(submission); }

    WebPageDelegate* delegate = nullptr;
    std::vector<std::string> loads;
    // How many rule lists the page carried when each load started.
    std::vector<std::size_t> ruleListsAtLoads;
    std::string pendingAddress;
    NavigationHandle lastHandle = 100;
    int reloads = 0;
    bool reloadStarts = true;
    int stops = 0;
    int restores = 0;
    std::vector<HistoryItemRef> wentTo;
    BackForwardList list;
    std::string pageTitle;
    std::string currentAddress;
    // The password script is heard only on pages with nothing but secure content.
    bool onlySecureContent = false;
    double pageProgress = 0;
    bool pageLoading = false;
    // The view on screen, as the preview cache and sleeping read it.
    bool fullscreen = false;
    bool inWindow = true;
    double width = 1000, height = 700;
    bool capturingMedia = false;
    bool inspectorShown = false;
    struct SnapshotRequest {
        double width, height;
        int snapshotWidth;
        std::function<void(std::shared_ptr<const PageSnapshot>)> done;
    };
    std::vector<SnapshotRequest> snapshots;
    std::vector<Script> scripts;
    struct FrameScript {
        std::uint64_t frameID;
        std::string source;
        FrameScriptCallback done;
    };
    std::vector<FrameScript> frameScripts;
    std::vector<UserScript> userScripts;
    std::map<std::string, ScriptMessageHandler> messageHandlers;
    // Every handler ever given, a replaced one counted again.
    int handlerRegistrations = 0;
    // The content rule lists in force, in the order they were added.
    std::vector<ContentRuleListRef> contentRuleLists;
    // Page scripts run in the document the last main-frame navigation brought.
    bool javaScript = true;
    std::vector<std::pair<std::string, JsonValue>> asyncScripts;
    // The answer of each of them, in the same order; the test calls it.
    std::vector<ScriptCallback> asyncAnswers;
    std::optional<std::string> agent;
    int agentWrites = 0;
    double zoom = 1;
    int zoomWrites = 0;
    bool popups = false;
    bool developerExtras = false;
};

class FakePageFactory final : public WebPageFactory {
public:
    std::unique_ptr<WebPage> makePage(const WebPageConfiguration& configuration) override {
        auto page = std::make_unique<FakeWebPage>();
        made.push_back(page.get());
        dataStores.push_back(configuration.dataStore);
        configurations.push_back(configuration);
        return page;
    }
    std::vector<WebPageConfiguration> configurations;
    std::vector<FakeWebPage*> made;  // pages may be gone; compare, don't use, after a release
    // The data store each page was made with, in order.
    std::vector<std::shared_ptr<WebsiteDataStore>> dataStores;
};

}  // namespace mirl::test
