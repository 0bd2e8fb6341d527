/*
 * Turns requests from other programs into actions on live windows and tabs, and reads their state
 * back. Window lookups start from the coordinator pointer: without it they find nothing, and
 * commands throw or answer with an error. A command settles its target first, as a direct object,
 * a named tab or the active window's selected tab, and then acts on it. Address text passes one
 * filter that lets http and https through, whether it opens a tab or changes one. JavaScript
 * answers later, through a small shared object that makes sure the caller hears back once.
 */
#include "core/app/Scripting.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/addresses/AddressRules.h"
#include "core/app/BrowserApplication.h"
#include "core/app/BrowserWindowCoordinator.h"
#include "core/base/Url.h"
#include "core/model/BrowserPage.h"
#include "core/network/WebAddress.h"
#include "core/tabs/BrowserTab.h"
#include "core/web/PageScripts.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/NativeWindow.h"

namespace mirl {

namespace {

const char* const notReadyText = "mirl is not ready";
const char* const webAddressText = "use an HTTP or HTTPS URL";
const char* const longAddressText = "use a URL of at most 2 MB";

// "HTTPS://…" is as much a web address as "https://…".
bool isWebScheme(const Url& url) { return isHttpScheme(url.scheme()); }

// Text that starts with a scheme other than http or https ("ftp://", "mailto:", "javascript:"),
// which the typed-text rules would search for. A digit after the colon is a host's port.
bool namesAnotherScheme(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    // A scheme starts with a letter, so "//host" or "[::1]" is left to the typed-text rules.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front()))) return false;
    std::size_t end = 1;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '+' ||
                                 text[end] == '-' || text[end] == '.'))
        ++end;
    // The colon must follow the scheme's characters directly: "example.com/a:b" stops at the slash
    // and names no scheme.
    if (end == text.size() || text[end] != ':') return false;
    // In "localhost:8080" the loop ends at the colon, index 9, and the 8 after it marks a host
    // with a port.
    if (end + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[end + 1]))) return false;
    std::string scheme(text.substr(0, end));
    // Lowered first, so "HTTPS:" counts as https and is not refused here.
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme != "http" && scheme != "https";
}

// The typed-text rules, keeping an address of another scheme as it is (so it is refused). Text
// past the address limit is refused before any rule reads it.
std::optional<Url> resolveScriptText(std::string_view text, const TopLevelDomains& domains) {
    if (text.size() > addressByteLimit || namesAnotherScheme(text)) return std::nullopt;
    auto url = resolveAddressInput(text, SearchEngine::google, std::nullopt, domains);
    // The scheme is checked again on the resolved address, since the test above saw just the typed
    // text.
    if (!url || !isWebScheme(*url)) return std::nullopt;
    return url;
}

// The largest width or height a script may give a window, both ways.
constexpr std::int64_t largestSide = 20000;

}  // namespace

// Empty text and refused text part ways here: the first gives no address, the second throws, so a
// caller can't take a bad address for a tab without one. setURL calls resolveScriptText itself and
// stays silent instead.
std::optional<Url> scriptAddress(std::string_view text, const TopLevelDomains& domains) {
    if (text.empty()) return std::nullopt;
    // Tested before resolving, which refuses long text too but without saying why, so the caller
    // gets the text about the length.
    if (text.size() > addressByteLimit) throw ScriptError(scriptBadArgument, longAddressText);
    auto url = resolveScriptText(text, domains);
    if (!url) throw ScriptError(scriptBadArgument, webAddressText);
    return url;
}

// ---- objects ----

std::vector<std::shared_ptr<BrowserWindowState>> Scripting::windows() const {
    // Built anew on each call with shared ownership, so a window closed while a caller walks the
    // list stays alive until the caller is done.
    std::vector<std::shared_ptr<BrowserWindowState>> out;
    if (!coordinator_) return out;
    for (const auto& window : coordinator_->application().windows.get())
        if (window->nativeWindow()) out.push_back(window);
    return out;
}

// Searches what windows() gives, so the id of a window whose native window is gone finds nothing.
std::shared_ptr<BrowserWindowState> Scripting::window(std::string_view scriptID) const {
    for (auto& window : windows())
        if (window->id.toString() == scriptID) return window;
    return nullptr;
}

std::vector<std::shared_ptr<BrowserTab>> Scripting::tabs(const BrowserWindowState& window) { return window.tabs(); }

std::shared_ptr<BrowserTab> Scripting::tab(const BrowserWindowState& window, std::string_view scriptID) {
    for (auto& tab : window.tabs())
        if (tab->id.toString() == scriptID) return tab;
    return nullptr;
}

std::shared_ptr<BrowserWindowState> Scripting::windowOf(const BrowserTab& tab) const {
    return shared(BrowserWindowState::owner(tab));
}

// Finds the owning pointer for a raw one by comparing addresses in the application's list. A
// window that is not in that list gives null. Unlike windows(), this also finds one without a
// native window.
std::shared_ptr<BrowserWindowState> Scripting::shared(BrowserWindowState* window) const {
    if (!window || !coordinator_) return nullptr;
    for (const auto& candidate : coordinator_->application().windows.get())
        if (candidate.get() == window) return candidate;
    return nullptr;
}

BrowserWindowState* Scripting::activeWindow() const {
    return coordinator_ ? coordinator_->activeWindowState() : nullptr;
}

// Callers must have checked coordinator_, as setURL, browserCommand and make do; it is
// dereferenced here without a test.
const TopLevelDomains& Scripting::domains() const { return coordinator_->application().environment().topLevelDomains; }

// ---- window properties ----

std::string Scripting::name(const BrowserWindowState& window) {
    return window.nativeWindow() ? window.nativeWindow()->title() : "mirl";
}

std::shared_ptr<BrowserTab> Scripting::activeTab(const BrowserWindowState& window) { return window.selectedTab(); }

void Scripting::setActiveTab(BrowserWindowState& window, const std::shared_ptr<BrowserTab>& tab) {
    if (!tab || BrowserWindowState::owner(*tab) != &window) return;
    window.selectTab(*tab);
}

bool Scripting::visible(const BrowserWindowState& window) {
    return window.nativeWindow() && window.nativeWindow()->isVisible();
}

void Scripting::setVisible(BrowserWindowState& window, bool visible) {
    auto* native = window.nativeWindow();
    if (!native) return;
    if (visible)
        native->orderFront();
    else
        native->orderOut();
}

// A missing native window and an unknown size both read as four zeros. Otherwise right and bottom
// are the rounded width and height: 1279.6 by 800 gives {0, 0, 1280, 800}.
std::array<std::int64_t, 4> Scripting::bounds(const BrowserWindowState& window) {
    auto* native = window.nativeWindow();
    auto size = native ? native->frameSize() : std::nullopt;
    if (!size) return {0, 0, 0, 0};
    return {0, 0, std::llround(size->width), std::llround(size->height)};
}

// Works on differences, so {100, 50, 900, 650} asks for 900 - 100 = 800 by 650 - 50 = 600 and the
// place is dropped.
void Scripting::setBounds(BrowserWindowState& window, const std::vector<std::int64_t>& bounds) {
    auto* native = window.nativeWindow();
    if (bounds.size() != 4 || !native) return;
    // Differences of values near the ends of the range overflow; those are refused like any
    // other size out of range.
    std::int64_t width = 0, height = 0;
    if (__builtin_sub_overflow(bounds[2], bounds[0], &width) || __builtin_sub_overflow(bounds[3], bounds[1], &height))
        return;
    // This also refuses edges in the wrong order: {900, 0, 100, 600} gives a width of -800.
    if (width < 1 || width > largestSide || height < 1 || height > largestSide) return;
    NativeWindow::Size size{static_cast<double>(width), static_cast<double>(height)};
    // Each side is raised on its own: 100 by 900 with a least size of 480.5 by 360 becomes 480 by
    // 900.
    if (auto least = native->minimumSize()) {
        size.width = std::max(size.width, std::trunc(least->width));
        size.height = std::max(size.height, std::trunc(least->height));
    }
    native->setFrameSize(size);
}

// ---- tab properties ----

std::string Scripting::name(const BrowserTab& tab) { return tab.displayTitle(); }

std::string Scripting::url(const BrowserTab& tab) {
    if (const auto& url = tab.url.get()) return url->absoluteString();
    return address(tab.page.get());
}

void Scripting::setURL(BrowserTab& tab, std::string_view text) const {
    if (!coordinator_) return;
    if (auto url = resolveScriptText(text, domains())) tab.load(*url, false);
}

bool Scripting::muted(const BrowserTab& tab) {
    const auto& sources = tab.mediaSources.media.get();
    // all_of is true for an empty list, so the emptiness test is what makes a tab without media
    // read as not muted.
    return !sources.empty() &&
           std::all_of(sources.begin(), sources.end(), [](const MediaSource& source) { return source.muted; });
}

void Scripting::setMuted(BrowserTab& tab, bool muted) const {
    // The window offers a toggle, so a request that matches the present state must stop here. With
    // one of two sources muted the state reads as false, and asking for false changes nothing.
    if (muted == Scripting::muted(tab)) return;
    if (auto* window = BrowserWindowState::owner(tab)) window->toggleMute(tab);
}

bool Scripting::loading(const BrowserTab& tab) { return tab.loading.get(); }

// ---- commands ----

std::shared_ptr<BrowserWindowState> Scripting::windowForNewTab(const std::shared_ptr<BrowserWindowState>& named) {
    // An active window that is not in the application's list counts as none and leads to a new
    // window. The result can still be null, which the callers test. The coordinator must be set.
    if (named) return named;
    if (auto active = shared(activeWindow())) return active;
    return shared(coordinator_->newWindow(std::nullopt, std::nullopt, false));
}

// Settles one target for the commands below. A direct tab wins even when the pointer is null, so a
// tab that has gone does not turn the command on the active one. A direct text or window falls
// through to the named tab, then to the active window's selection.
std::shared_ptr<BrowserTab> Scripting::browserCommand(std::string_view name, const CommandArguments& arguments) {
    if (!coordinator_) throw ScriptError(scriptNotReady, notReadyText);
    std::shared_ptr<BrowserTab> target;
    if (auto* tab = std::get_if<std::shared_ptr<BrowserTab>>(&arguments.direct))
        target = *tab;
    else if (arguments.tab)
        target = arguments.tab;
    else if (auto* active = activeWindow())
        target = active->selectedTab();

    if (name == "open location" || name == "open tab") {
        // The window comes first, and stays when the address is refused.
        auto window = windowForNewTab(arguments.window);
        const auto* text = std::get_if<std::string>(&arguments.direct);
        // A direct object that is not text, or is empty text, opens a tab without an address.
        auto url = text ? scriptAddress(*text, domains()) : std::nullopt;
        if (!window) return nullptr;
        return window->openTab(url, window->selectedProfileID.get(), !url);
    }
    // Null once the tab has left its window, which makes closing or selecting that tab do nothing;
    // reload and the history commands need the tab alone.
    auto* targetWindow = target ? BrowserWindowState::owner(*target) : nullptr;
    if (name == "close") {
        // Looked at before the tab, because target can hold the active window's selected tab even
        // when a window was named. The other order would close that tab instead of the window.
        if (auto* window = std::get_if<std::shared_ptr<BrowserWindowState>>(&arguments.direct)) {
            if (*window && (*window)->nativeWindow()) (*window)->nativeWindow()->performClose();
        } else if (targetWindow) {
            targetWindow->requestCloseTab(*target);
        }
    } else if (name == "reload") {
        if (target) target->reload();
    } else if (name == "select") {
        if (targetWindow) {
            targetWindow->selectTab(*target);
            if (auto* native = targetWindow->nativeWindow()) native->orderFront();
        }
    } else if (name == "go back" || name == "go forward") {
        if (target && target->existingWebView()) {
            if (name == "go back")
                target->existingWebView()->goBack();
            else
                target->existingWebView()->goForward();
        }
    } else {
        throw ScriptError(scriptBadArgument, "unsupported browser command");
    }
    return nullptr;
}

// On success at most one member of the result is set, and both stay null when no window could be
// had. The errors thrown here carry no text, so the number is what tells them apart; a bad address
// brings its own text from scriptAddress.
Scripting::Made Scripting::make(std::string_view classCode, const std::optional<std::string>& url,
                                const std::shared_ptr<BrowserWindowState>& location) {
    if (!coordinator_) throw ScriptError(scriptNotReady, "");
    Made made;
    if (classCode == "ctab") {
        auto window = windowForNewTab(location);
        auto address = url ? scriptAddress(*url, domains()) : std::nullopt;
        if (!window) return made;
        made.tab = window->openTab(address, window->selectedProfileID.get(), false, nullptr, true);
    } else if (classCode == "cwin") {
        made.window = shared(coordinator_->newWindow(std::nullopt, std::nullopt, false));
    } else {
        throw ScriptError(scriptUnknownClass, "");
    }
    return made;
}

// ---- running JavaScript ----

namespace {

// Answers once: with the page's result, or, when the page goes before it answers, that it went.
struct PendingAnswer {
    // Empty once the answer was given, which is how give and the destructor know there is nothing
    // left to do.
    std::function<void(Scripting::JavaScriptAnswer)> answer;
    void give(Scripting::JavaScriptAnswer value) {
        if (!answer) return;
        // Taken out before the call, so a callback that leads back here can't be answered twice. A
        // moved-from std::function is not sure to be empty, hence the explicit null.
        auto call = std::move(answer);
        answer = nullptr;
        call(std::move(value));
    }
    // Runs when the last holder of this object lets go, such as a page callback dropped without
    // being called.
    ~PendingAnswer() {
        if (answer) give({std::nullopt, std::string("the tab closed before the script finished")});
    }
};

}  // namespace

void Scripting::runJavaScript(const std::string& script, const JavaScriptTarget& target,
                              std::function<void(JavaScriptAnswer)> answer) {
    auto refuse = [&](const char* text) { answer({std::nullopt, std::string(text)}); };
    if (!coordinator_) return refuse(notReadyText);
    if (!coordinator_->application().preferences().effectiveAllowsScriptJavaScript())
        return refuse("enable JavaScript from D-Bus scripts in advanced settings");
    // A name that led to no tab is refused rather than replaced by the active tab, where the
    // script would run in a page the caller did not mean.
    if (target.named && !target.tab) return refuse("choose a live web tab");
    std::shared_ptr<BrowserTab> tab = target.tab;
    if (!target.named)
        if (auto* active = activeWindow()) tab = active->selectedTab();
    // These tests come before webView(), so a script refused here does not make a web view. One of
    // exactly 100000 bytes still passes.
    if (!tab || script.size() > scriptJavaScriptLimit || tab->page.get() != BrowserPage::web ||
        tab->isDisposed.get())
        return refuse("choose a live web tab and a script under 100 KB");
    // A tab that never showed its page gets one now.
    PageScripts* page = tab->webView();
    if (!page) return refuse("unable to start JavaScript execution");
    // From here the answer belongs to pending. refuse refers to the moved-from argument and must
    // not be used again.
    auto pending = std::make_shared<PendingAnswer>();
    pending->answer = std::move(answer);
    // A script without a value answers with a default JsonValue, not an error, so the caller finds
    // either a value or an error set.
    page->evaluateScript(script, ScriptWorld::page, [pending](const ScriptResult& result) {
        if (result.error)
            pending->give({std::nullopt, result.error});
        else
            pending->give({result.value.value_or(JsonValue()), std::nullopt});
    });
}

}  // namespace mirl
