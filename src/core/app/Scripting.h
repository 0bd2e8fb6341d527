#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/JsonValue.h"
#include "core/base/Url.h"

namespace mirl {

class BrowserTab;
class BrowserWindowCoordinator;
class BrowserWindowState;
class TopLevelDomains;

// What a script command reports when it fails: the number scripts know it by and, for most,
// a text.
class ScriptError : public std::runtime_error {
public:
    ScriptError(int number, std::string text) : std::runtime_error(std::move(text)), number_(number) {}
    int number() const { return number_; }

private:
    int number_;
};

inline constexpr int scriptNotReady = -1712;
inline constexpr int scriptBadArgument = -1708;
inline constexpr int scriptUnknownClass = -2710;
// The longest script other programs may run in a tab, in UTF-8 bytes.
inline constexpr std::size_t scriptJavaScriptLimit = 100'000;
// Values nested deeper than this below a script's result come back as nothing.
inline constexpr int scriptResultDepthLimit = 31;

// The address a script gives for a new tab: typed-text rules with the default engine, then
// only http and https. Empty text means no address; anything else that is not a web address
// fails with "use an HTTP or HTTPS URL".
std::optional<Url> scriptAddress(std::string_view text, const TopLevelDomains& domains);

// How other programs see and drive the browser: its windows, their tabs and a few commands.
// Objects are the live window states and tabs; nothing here keeps state of its own but the
// windows' owner, which the launch sequence gives once the terms are accepted. Until then
// there are no windows and every command fails with "mirl is not ready".
class Scripting {
public:
    void setCoordinator(BrowserWindowCoordinator& coordinator) { coordinator_ = &coordinator; }
    // Forgotten when the owner goes before the scripting does.
    void clearCoordinator() { coordinator_ = nullptr; }
    BrowserWindowCoordinator* coordinator() const { return coordinator_; }

    // ---- objects ----

    // The windows in the application's order whose native window still exists.
    std::vector<std::shared_ptr<BrowserWindowState>> windows() const;
    // Exact, case-sensitive match of the id's text form.
    std::shared_ptr<BrowserWindowState> window(std::string_view scriptID) const;
    // The live tabs of the profile a window shows, in workspace order.
    static std::vector<std::shared_ptr<BrowserTab>> tabs(const BrowserWindowState& window);
    static std::shared_ptr<BrowserTab> tab(const BrowserWindowState& window, std::string_view scriptID);
    // The window that shows a tab; none once the tab left its window.
    std::shared_ptr<BrowserWindowState> windowOf(const BrowserTab& tab) const;

    // ---- window properties ----

    // The title of the native window; "mirl" once it has gone.
    static std::string name(const BrowserWindowState& window);
    static std::shared_ptr<BrowserTab> activeTab(const BrowserWindowState& window);
    // A tab of another window, or none, changes nothing.
    static void setActiveTab(BrowserWindowState& window, const std::shared_ptr<BrowserTab>& tab);
    static bool visible(const BrowserWindowState& window);
    static void setVisible(BrowserWindowState& window, bool visible);
    // {left, top, right, bottom}. The desktop keeps windows' places to itself, so a window reads
    // as standing at the origin; writing sets its size only. Four items whose width and height
    // lie within 1 to 20000 are taken (grown to the window's least size), anything else is
    // ignored.
    static std::array<std::int64_t, 4> bounds(const BrowserWindowState& window);
    static void setBounds(BrowserWindowState& window, const std::vector<std::int64_t>& bounds);

    // ---- tab properties ----

    static std::string name(const BrowserTab& tab);
    // The tab's address, or the internal address of the built-in page it shows.
    static std::string url(const BrowserTab& tab);
    // Loads a web address the text resolves to; anything else is ignored.
    void setURL(BrowserTab& tab, std::string_view text) const;
    // True when the tab has media and every source is muted.
    static bool muted(const BrowserTab& tab);
    void setMuted(BrowserTab& tab, bool muted) const;
    static bool loading(const BrowserTab& tab);

    // ---- commands ----

    // What a command names: nothing, a text, a window or a tab.
    using Object = std::variant<std::monostate, std::string, std::shared_ptr<BrowserWindowState>,
                                std::shared_ptr<BrowserTab>>;
    struct CommandArguments {
        Object direct;
        std::shared_ptr<BrowserTab> tab;
        std::shared_ptr<BrowserWindowState> window;
    };
    // Runs "close", "reload", "select", "go back", "go forward", "open location" or "open tab".
    // The open commands give the new tab; a command whose target has gone does nothing.
    // Throws ScriptError.
    std::shared_ptr<BrowserTab> browserCommand(std::string_view name, const CommandArguments& arguments);

    struct Made {
        std::shared_ptr<BrowserWindowState> window;
        std::shared_ptr<BrowserTab> tab;
    };
    // Makes a window ("cwin") or a tab ("ctab", in `location` or the active window, loading
    // `url`). Throws ScriptError.
    Made make(std::string_view classCode, const std::optional<std::string>& url,
              const std::shared_ptr<BrowserWindowState>& location);

    // ---- running JavaScript ----

    // The tab a script should run in: the active window's selected tab, a tab named, or a
    // name that is not a tab.
    struct JavaScriptTarget {
        std::shared_ptr<BrowserTab> tab;
        bool named = false;
    };
    struct JavaScriptAnswer {
        std::optional<JsonValue> value;
        std::optional<std::string> error;
    };
    // Runs `script` in the page's own world of the tab and answers once, later; what is refused
    // answers at once. Only while the user allows scripts to run JavaScript.
    void runJavaScript(const std::string& script, const JavaScriptTarget& target,
                       std::function<void(JavaScriptAnswer)> answer);

private:
    BrowserWindowState* activeWindow() const;
    std::shared_ptr<BrowserWindowState> shared(BrowserWindowState* window) const;
    // The window for a new tab: the one named, else the active one, else a new one.
    std::shared_ptr<BrowserWindowState> windowForNewTab(const std::shared_ptr<BrowserWindowState>& named);
    const TopLevelDomains& domains() const;

    BrowserWindowCoordinator* coordinator_ = nullptr;
};

}  // namespace mirl
