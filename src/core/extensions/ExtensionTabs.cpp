/*
 * Turns the arguments of tab, window, tab group and script injection calls into checked values,
 * and facts about tabs, windows and groups into the JSON an extension gets. The functions work on
 * what they are handed and leave carrying out a change to their caller; bad arguments end in
 * ExtensionCallError. An injection takes two steps: extensionInjection reads its details, then
 * injectionFrames picks the frames the record's hosts allow. Descriptions, change events and
 * queries share revealsTabAddress, so they hide a tab's title and address in the same cases.
 * ExtensionIdentifiers keeps the lasting state, a two-way map between Uuids and numbers.
 */
#include "core/extensions/ExtensionTabs.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "core/base/Base64.h"
#include "core/base/GLibHandle.h"
#include "core/base/Text.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionMatchPattern.h"
#include "core/model/BrowserPage.h"

namespace mirl {

namespace {

// WINDOW_ID_CURRENT of the windows API.
constexpr std::int64_t currentWindowNumber = -2;

ExtensionCallError wrongQuery() { return ExtensionCallError("Wrong arguments for tabs.query."); }

// The patterns a query's "url" names: one text or a list of them.
std::vector<ExtensionMatchPattern> queryPatterns(const JsonValue& value) {
    // Pointers into `value`, which outlives them here, so that one text and a list go through the
    // same loop.
    std::vector<const JsonValue*> texts;
    if (value.isString())
        texts.push_back(&value);
    else if (value.isArray())
        for (const auto& item : value.asArray()) texts.push_back(&item);
    else
        throw wrongQuery();
    std::vector<ExtensionMatchPattern> patterns;
    // One bad pattern fails the whole query. An empty list gives an empty result, which later
    // matches no tab, unlike a missing "url", which filters nothing.
    for (const auto* text : texts) {
        auto pattern = text->isString() ? ExtensionMatchPattern::parse(text->asString()) : std::nullopt;
        if (!pattern)
            throw ExtensionCallError("Invalid url pattern '" + (text->isString() ? text->asString() : "") +
                                     "'");
        patterns.push_back(*pattern);
    }
    return patterns;
}

// A missing or null key sets no condition, so it passes. Otherwise the tab or window must have the
// very value given: {"pinned": false} asks for unpinned tabs and not for any tab.
bool flag(const JsonValue& query, const char* key, bool actual) {
    const JsonValue* value = query.find(key);
    if (!value || value->isNull()) return true;
    if (!value->isBool()) throw wrongQuery();
    return value->asBool() == actual;
}

}  // namespace

// Gives a Uuid its number at the first request and the same one afterwards. Both maps are written
// together, since id() has to find the way back.
std::int64_t ExtensionIdentifiers::number(const Uuid& id) {
    auto found = numbers_.find(id);
    if (found != numbers_.end()) return found->second;
    std::int64_t made = next_++;
    numbers_[id] = made;
    ids_[made] = id;
    return made;
}

// Frees both sides before binding, so that the maps stay mirrors. If A has 5 and B has 7,
// rebinding B to 5 drops A's entry and the entry of 7, then links B and 5. A gets a fresh number
// the next time it is asked for, and 7 leads nowhere.
void ExtensionIdentifiers::rebind(const Uuid& id, std::int64_t number) {
    if (auto old = ids_.find(number); old != ids_.end()) numbers_.erase(old->second);
    if (auto previous = numbers_.find(id); previous != numbers_.end()) ids_.erase(previous->second);
    numbers_[id] = number;
    ids_[number] = id;
}

std::optional<Uuid> ExtensionIdentifiers::id(std::int64_t number) const {
    auto found = ids_.find(number);
    if (found == ids_.end()) return std::nullopt;
    return found->second;
}

// The "tabs" permission reveals the title and address of any tab, even one without an address.
// Otherwise one of the record's host patterns has to match the address; a pattern that doesn't
// parse matches nothing.
bool revealsTabAddress(const InstalledExtension& record, const std::optional<std::string>& url) {
    if (std::find(record.permissions.begin(), record.permissions.end(), "tabs") != record.permissions.end())
        return true;
    if (!url) return false;
    return std::any_of(record.hosts.begin(), record.hosts.end(), [&](const std::string& host) {
        auto pattern = ExtensionMatchPattern::parse(host);
        return pattern && pattern->matches(*url);
    });
}

// Unlike revealsTabAddress this ignores the "tabs" permission: seeing a tab's address gives no
// right to run code in it. A page without an address is refused.
bool mayScriptInPage(const InstalledExtension& record, const std::optional<std::string>& url) {
    if (!url) return false;
    return std::any_of(record.hosts.begin(), record.hosts.end(), [&](const std::string& host) {
        auto pattern = ExtensionMatchPattern::parse(host);
        return pattern && pattern->matches(*url);
    });
}

// Reads the target first, then the time and world, then the one source of code or style. `read`
// gets a file's text by the name in "files" and gives none when it can't. With `version2` a few
// combinations are allowed that are refused otherwise. The frames aren't looked up here;
// injectionFrames does that with the result.
ExtensionInjection extensionInjection(
    const std::string& api, const JsonValue& details,
    const std::function<std::optional<std::string>(const std::string&)>& read, bool version2) {
    auto wrong = [&] { return ExtensionCallError("Wrong arguments for " + api + "."); };
    if (!details.isObject()) throw wrong();
    const JsonValue* target = details.find("target");
    // The chain gives null when "target" is missing or no object, so one check covers these cases
    // and a "tabId" that isn't a whole number.
    const JsonValue* tab = target && target->isObject() ? target->find("tabId") : nullptr;
    if (!tab || !tab->isInteger()) throw wrong();
    ExtensionInjection made;
    made.tab = tab->asInteger();
    if (const JsonValue* all = target->find("allFrames"); all && !all->isNull()) {
        if (!all->isBool()) throw wrong();
        made.allFrames = all->asBool();
    }
    const JsonValue* frames = target->find("frameIds");
    if (frames && !frames->isNull()) {
        if (!frames->isArray() || frames->size() == 0) throw wrong();
        // Repeated ids are kept once, in the order first given: [0, 3, 0] becomes [0, 3].
        for (const auto& frame : frames->asArray()) {
            if (!frame.isInteger() || frame.asInteger() < 0) throw wrong();
            if (std::find(made.frameIDs.begin(), made.frameIDs.end(), frame.asInteger()) ==
                made.frameIDs.end())
                made.frameIDs.push_back(frame.asInteger());
        }
        // With `version2`, a frame id together with "allFrames" means that frame and the ones
        // below it. That is moved to framesBelow, and allFrames is cleared so that it keeps its
        // meaning of the whole tab.
        if (made.allFrames && !version2)
            throw ExtensionCallError("Cannot specify both 'allFrames' and 'frameIds'.");
        made.framesBelow = made.allFrames;
        made.allFrames = false;
    }
    // "frameIds" is tested by itself because made.allFrames was cleared above when frames were
    // named, so testing allFrames alone would let the two through together.
    if (const JsonValue* documents = target->find("documentIds"); documents && !documents->isNull()) {
        // Documents are named instead of frames, not beside them.
        if (!documents->isArray() || documents->size() == 0 || (frames && !frames->isNull()) ||
            made.allFrames)
            throw wrong();
        for (const auto& document : documents->asArray()) {
            if (!document.isString() || document.asString().empty()) throw wrong();
            made.documentIDs.push_back(document.asString());
        }
    }
    // Comes before "runAt", which overwrites this time when both are given. False changes nothing.
    if (const JsonValue* immediately = details.find("injectImmediately");
        immediately && !immediately->isNull()) {
        if (!immediately->isBool()) throw wrong();
        if (immediately->asBool()) made.runAt = "document_start";
    }
    if (version2) {
        const JsonValue* about = details.find("matchAboutBlank");
        if (about && !about->isNull() && !about->isBool()) throw wrong();
        made.aboutFrames = about && about->isBool() && about->asBool();
    }
    // Version 2's time to run, which its `tabs` calls name.
    if (const JsonValue* runAt = details.find("runAt"); runAt && !runAt->isNull()) {
        static const char* const times[] = {"document_start", "document_end", "document_idle"};
        if (!runAt->isString() ||
            std::find(std::begin(times), std::end(times), runAt->asString()) == std::end(times))
            throw wrong();
        made.runAt = runAt->asString();
    }
    if (const std::string* world = stringMember(details, "world")) {
        if (*world != "MAIN" && *world != "ISOLATED") throw wrong();
        made.mainWorld = *world == "MAIN";
    }
    bool styles = api == "scripting.insertCSS" || api == "scripting.removeCSS";
    const std::string* code = stringMember(details, styles ? "css" : "func");
    // Version 2's code string: a whole script, as a file's text is.
    const std::string* script = styles ? nullptr : stringMember(details, "code");
    const JsonValue* files = details.find("files");
    // The three tests add up as 0 or 1 each, so both none and two sources are refused.
    if ((code != nullptr) + (script != nullptr) + (files != nullptr && !files->isNull()) != 1)
        throw ExtensionCallError(styles ? "Exactly one of 'css' and 'files' must be specified."
                                        : "Exactly one of 'func' and 'files' must be specified.");
    std::vector<std::string> texts;
    if (files) {
        if (!files->isArray() || files->size() == 0) throw wrong();
        for (const auto& file : files->asArray()) {
            if (!file.isString()) throw wrong();
            // The files are read now and in the order listed. One that can't be read fails the
            // call before anything is injected.
            auto text = read(file.asString());
            if (!text) throw ExtensionCallError("Could not load file: '" + file.asString() + "'.");
            texts.push_back(*text);
        }
    }
    if (styles) {
        // For a frame the browser can't name by its address, a style element in its document; the
        // extension's world keeps each inserted one by its text, so that removing the same text
        // takes the one it inserted.
        std::string css = code ? *code : "";
        // The newline after each file keeps its last line apart from the next file's first.
        for (const auto& text : texts) css += text + "\n";
        // The text is the key, so a removal needs exactly what was inserted, with files in the
        // same order. writeJson turns it into a quoted, escaped literal, so quotes and line breaks
        // in the CSS can't end the string in the script.
        std::string kept =
            "const kept = globalThis[Symbol.for('mirl inserted styles')] ||= new Map(); const css = " +
            writeJson(JsonValue(css)) + "; const list = kept.get(css) || []; kept.set(css, list); ";
        made.style = ExtensionInjection::Style{css, api == "scripting.removeCSS", false};
        // scripting's "origin" in capitals, version 2's "cssOrigin" of tabs in small letters.
        for (const auto& [name, user, author] :
             {std::tuple{"origin", "USER", "AUTHOR"}, std::tuple{"cssOrigin", "user", "author"}}) {
            // Upper and lower case matter: "origin" takes "USER" but not "user", and "cssOrigin"
            // the reverse. If both are given, "cssOrigin" is read last and decides.
            const JsonValue* origin = details.find(name);
            if (!origin || origin->isNull()) continue;
            if (!origin->isString() || (origin->asString() != user && origin->asString() != author))
                throw wrong();
            made.style->userOrigin = origin->asString() == user;
        }
        // Insertions of one text are stacked. After inserting it twice, one removal takes the
        // later element and the first stays; a removal with nothing left does nothing.
        if (api == "scripting.insertCSS")
            made.functionBody = kept +
                                "const style = document.createElement('style'); style.textContent = css; "
                                "(document.head || document.documentElement).appendChild(style); "
                                "list.push(style); return null;";
        else
            made.functionBody = kept + "const style = list.pop(); if (style) style.remove(); return null;";
        return made;
    }
    if (script) {
        // Kept as a script of its own and not wrapped in a function body, unlike "func" below,
        // which has to be called with its arguments.
        made.scripts = {*script};
    } else if (code) {
        const JsonValue* args = details.find("args");
        if (args && !args->isNull() && !args->isArray()) throw wrong();
        std::string list = args && args->isArray() ? writeJson(*args) : "[]";
        // With the function "(a) => a + 1" and the arguments [2] this gives "return ((a) => a +
        // 1)(...[2]);". The parentheses turn the function's text into an expression that can be
        // called, and the JSON list is spread into its parameters.
        made.functionBody = "return (" + *code + ")(..." + list + ");";
    } else {
        made.scripts = std::move(texts);
    }
    return made;
}

std::optional<std::string> insertedStylePattern(const InjectionFrame& frame) {
    GUri* parsed = g_uri_parse(frame.url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!parsed) return std::nullopt;
    std::optional<std::string> pattern;
    std::string scheme = asciiLowercased(g_uri_get_scheme(parsed));
    // The parsed host of an IPv6 address comes without its brackets. They are put back below when
    // it contains a colon, or the address would read as a host with a port.
    std::string host = g_uri_get_host(parsed) ? asciiLowercased(g_uri_get_host(parsed)) : "";
    std::string path = g_uri_get_path(parsed);
    if (path.empty()) path = "/";
    // The engine's patterns name no port, query or fragment.
    if (scheme == "file")
        pattern = "file://" + path;
    else if ((scheme == "http" || scheme == "https") && !host.empty())
        pattern = scheme + "://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + path;
    // The pattern holds its own copies by now; the strings GLib returned belong to the parsed
    // address and go with it.
    g_uri_unref(parsed);
    return pattern;
}

bool mayScriptInFrame(const InstalledExtension& record, const InjectionFrame& frame) {
    // These documents take their origin from the frame that made them.
    bool ownAddress = !frame.url.empty() && !frame.url.starts_with("about:") &&
                      !frame.url.starts_with("blob:") && !frame.url.starts_with("data:");
    if (ownAddress) return mayScriptInPage(record, frame.url);
    // "null" is how an opaque origin is written, for example that of a sandboxed frame. It names
    // no host, so no pattern could allow it.
    if (frame.origin.empty() || frame.origin == "null") return false;
    // An origin ends after host and port, while match patterns also compare a path, so the root
    // path is added.
    return mayScriptInPage(record, frame.origin + "/");
}

// Resolves the target in this order: named documents, then named frames, then the whole tab or its
// main frame. A frame that was named must exist and be allowed, or the call fails; frames that are
// merely included are left out when they aren't allowed.
std::vector<InjectionFrame> injectionFrames(const InstalledExtension& record,
                                            const ExtensionInjection& injection,
                                            const std::vector<InjectionFrame>& frames) {
    const std::string tab = std::to_string(injection.tab);
    const ExtensionCallError noAccess(
        "Cannot access contents of the page. Extension manifest must request permission to access "
        "the respective host.");
    // Whether the injection may go into the frame at all.
    auto reaches = [&](const InjectionFrame& frame) {
        // An about: frame also needs the injection's consent: without aboutFrames it is left out
        // even if its origin is allowed.
        return mayScriptInFrame(record, frame) && (injection.aboutFrames || !frame.url.starts_with("about:"));
    };
    // The strict form of `reaches` for frames the caller picked by id: it throws where the other
    // skips, so that a missing permission isn't mistaken for success.
    auto named = [&](const InjectionFrame& frame) {
        if (!reaches(frame))
            throw ExtensionCallError("Cannot access contents of url \"" + frame.url +
                                     "\". Extension manifest must request permission to access this host.");
        return frame;
    };
    std::vector<InjectionFrame> chosen;
    if (!injection.documentIDs.empty()) {
        for (const auto& document : injection.documentIDs) {
            auto found = std::find_if(frames.begin(), frames.end(), [&](const InjectionFrame& frame) {
                return frame.documentID == document;
            });
            if (found == frames.end())
                throw ExtensionCallError("No document with id " + document + " in tab with id " + tab + ".");
            chosen.push_back(named(*found));
        }
        return chosen;
    }
    if (!injection.frameIDs.empty()) {
        // Whether a frame lies under the frame of that id.
        auto below = [&](const InjectionFrame& frame, std::int64_t top) {
            std::optional<std::int64_t> parent = frame.parentFrameID;
            // Climbs from parent to parent. No chain is longer than the number of frames, so the
            // bound ends the climb even if the parent ids form a circle. A parent that isn't in
            // the list ends it too.
            for (std::size_t steps = 0; parent && steps < frames.size(); ++steps) {
                if (*parent == top) return true;
                auto up = std::find_if(frames.begin(), frames.end(),
                                       [&](const InjectionFrame& other) { return other.frameID == *parent; });
                parent = up == frames.end() ? std::nullopt : up->parentFrameID;
            }
            return false;
        };
        auto taken = [&](const InjectionFrame& frame) {
            return std::any_of(chosen.begin(), chosen.end(),
                               [&](const InjectionFrame& other) { return other.frameID == frame.frameID; });
        };
        for (auto id : injection.frameIDs) {
            auto found = std::find_if(frames.begin(), frames.end(),
                                      [&](const InjectionFrame& frame) { return frame.frameID == id; });
            if (found == frames.end())
                throw ExtensionCallError("No frame with id " + std::to_string(id) + " in tab " + tab + ".");
            // A frame may already be chosen as one below an earlier id. It passed the access check
            // then and isn't added twice.
            if (!taken(*found)) chosen.push_back(named(*found));
            if (!injection.framesBelow) continue;
            // With frame 5 under 0 and frame 9 under 5, naming 5 gives 5 and then 9: the climb
            // from 9 meets 5 at once. Frames below that can't be reached are skipped without an
            // error.
            for (const auto& frame : frames)
                if (below(frame, id) && !taken(frame) && reaches(frame)) chosen.push_back(frame);
        }
        return chosen;
    }
    for (const auto& frame : frames) {
        // Frame 0 is the tab's main frame, the target when nothing else was asked for.
        if (!injection.allFrames && frame.frameID != 0) continue;
        if (reaches(frame)) chosen.push_back(frame);
    }
    // Skipping is fine as long as something is left; with no frame at all the caller must learn
    // that access is missing.
    if (chosen.empty()) throw noAccess;
    return chosen;
}

// Collects the requested changes and returns them once all fields have passed, so a bad field
// can't leave half an update. For "focused" and "state", missing and null both mean no change.
ExtensionWindowUpdate extensionWindowUpdate(const JsonValue& info) {
    const ExtensionCallError wrong("Wrong arguments for windows.update.");
    if (!info.isObject()) throw wrong;
    ExtensionWindowUpdate update;
    if (const JsonValue* focused = info.find("focused"); focused && !focused->isNull()) {
        if (!focused->isBool()) throw wrong;
        update.focused = focused->asBool();
    }
    if (const JsonValue* state = info.find("state"); state && !state->isNull()) {
        static const char* const states[] = {"normal", "minimized", "maximized", "fullscreen"};
        if (!state->isString() ||
            std::find(std::begin(states), std::end(states), state->asString()) == std::end(states))
            throw wrong;
        update.state = state->asString();
    }
    // A number JSON can't hold (an infinity, NaN) arrives as null.
    for (const char* part : {"left", "top", "width", "height"}) {
        const JsonValue* given = info.find(part);
        // Just a missing part is passed over. Null is refused here, unlike for the fields above.
        if (!given) continue;
        if (!given->isNumber() || !std::isfinite(given->asDouble()))
            throw ExtensionCallError("invalid window frame");
        double value = given->asDouble();
        // The first letters of the four names differ, so they are enough to tell the parts apart.
        // A size below 1 is refused; "left" and "top" may be negative, and they are checked but
        // not put into the update.
        bool size = part[0] == 'w' || part[0] == 'h';
        if (size && value < 1) throw ExtensionCallError("invalid window frame");
        if (part[0] == 'w') update.width = value;
        if (part[0] == 'h') update.height = value;
    }
    return update;
}

// An active tab also reads as highlighted, whatever its own flag says. The queries use the same
// rule, so a tab found by {"highlighted": true} describes itself that way.
JsonValue describeExtensionTab(const ExtensionTabFacts& tab, const InstalledExtension& record) {
    JsonValue described = JsonValue::object({{"id", tab.id},
                                             {"windowId", tab.windowID},
                                             {"index", tab.index},
                                             {"active", tab.active},
                                             {"highlighted", tab.active || tab.highlighted},
                                             {"selected", tab.active},
                                             {"pinned", tab.pinned},
                                             {"audible", tab.audible},
                                             {"discarded", tab.discarded},
                                             {"autoDiscardable", true},
                                             {"incognito", tab.isPrivate},
                                             {"status", tab.loading ? "loading" : "complete"},
                                             {"groupId", tab.groupID}});
    // Without access both fields are left out and not sent empty. An empty "url" therefore means
    // that access exists but the tab has no address.
    if (revealsTabAddress(record, tab.url)) {
        described["title"] = tab.title;
        described["url"] = tab.url.value_or("");
    }
    return described;
}

// Gives the fields that differ between two states of a tab, or an empty object when none does.
// Without an earlier state, the status and, where allowed, the address and title are all reported,
// as there is nothing to compare them with.
JsonValue extensionTabChanges(const std::optional<ExtensionTabFacts>& before, const ExtensionTabFacts& now,
                              const InstalledExtension& record) {
    JsonValue changes = JsonValue::object();
    if (!before || before->loading != now.loading) changes["status"] = now.loading ? "loading" : "complete";
    // Access is judged by the new address. When a tab moves from an allowed site to one outside
    // the hosts, the extension may hear of the status but not of the new address or title.
    if (revealsTabAddress(record, now.url)) {
        if (!before || before->url != now.url) changes["url"] = now.url.value_or("");
        if (!before || before->title != now.title) changes["title"] = now.title;
    }
    // These three need an earlier state: for a tab seen for the first time they aren't reported as
    // changes.
    if (before && before->pinned != now.pinned) changes["pinned"] = now.pinned;
    if (before && before->groupID != now.groupID) changes["groupId"] = now.groupID;
    if (before && before->discarded != now.discarded) changes["discarded"] = now.discarded;
    return changes;
}

// Each tab goes through describeExtensionTab with the same record, so listing a window's tabs
// reveals no more than asking for them one by one.
JsonValue describeExtensionWindow(const ExtensionWindowFacts& window, const InstalledExtension& record,
                                  bool populate) {
    JsonValue described = JsonValue::object({{"id", window.id},
                                             {"focused", window.focused},
                                             {"incognito", window.isPrivate},
                                             {"type", "normal"},
                                             {"state", window.state},
                                             {"alwaysOnTop", false},
                                             // GTK places no windows: the origin reads 0, 0.
                                             {"left", 0},
                                             {"top", 0},
                                             {"width", window.width},
                                             {"height", window.height}});
    if (populate) {
        JsonValue tabs = JsonValue::array();
        for (const auto& tab : window.tabs) tabs.push_back(describeExtensionTab(tab, record));
        described["tabs"] = std::move(tabs);
    }
    return described;
}

// Returns the tabs that meet all the given conditions, in window order and then tab order.
// Conditions about the window are tested first, so that a window that fails one is skipped with
// its tabs. Nothing found is an empty list and no error.
std::vector<ExtensionTabFacts> queryExtensionTabs(const std::vector<ExtensionWindowFacts>& windows,
                                                  const JsonValue& query,
                                                  std::optional<std::int64_t> currentWindow,
                                                  const InstalledExtension& record) {
    if (!query.isObject()) throw wrongQuery();
    std::optional<std::int64_t> windowID;
    if (const JsonValue* value = query.find("windowId"); value && !value->isNull()) {
        if (!value->isInteger()) throw wrongQuery();
        windowID = value->asInteger();
        // The caller's own window by its constant; none when it has no window.
        if (*windowID == currentWindowNumber) windowID = currentWindow.value_or(0);
    }
    std::optional<std::vector<ExtensionMatchPattern>> patterns;
    if (const JsonValue* value = query.find("url"); value && !value->isNull())
        patterns = queryPatterns(*value);
    const std::string* title = stringMember(query, "title");
    const std::string* status = stringMember(query, "status");
    const std::string* windowType = stringMember(query, "windowType");
    std::optional<double> index = numberMember(query, "index");
    std::optional<std::int64_t> groupID;
    if (const JsonValue* value = query.find("groupId"); value && !value->isNull()) {
        if (!value->isInteger()) throw wrongQuery();
        groupID = value->asInteger();
    }
    std::optional<std::int64_t> focused;
    // Stays empty when no window has the focus. Then "lastFocusedWindow" is false for every
    // window: asking for true finds nothing, and false excludes nothing.
    for (const auto& window : windows)
        if (window.focused) focused = window.id;

    std::vector<ExtensionTabFacts> found;
    for (const auto& window : windows) {
        if (windowID && window.id != *windowID) continue;
        // In the same way, a caller without a window gets no tabs for {"currentWindow": true}.
        if (!flag(query, "currentWindow", currentWindow && window.id == *currentWindow)) continue;
        if (!flag(query, "lastFocusedWindow", focused && window.id == *focused)) continue;
        // Every window extensions see is a normal one.
        if (windowType && *windowType != "normal") continue;
        for (const auto& tab : window.tabs) {
            if (!flag(query, "active", tab.active) || !flag(query, "highlighted", tab.active || tab.highlighted) ||
                !flag(query, "pinned", tab.pinned) || !flag(query, "audible", tab.audible) ||
                !flag(query, "incognito", tab.isPrivate) || !flag(query, "discarded", tab.discarded))
                continue;
            if (status && *status != (tab.loading ? "loading" : "complete")) continue;
            // Compared as numbers with fractions: 2.0 finds the tab at index 2, while 1.5 is
            // accepted and finds none.
            if (index && static_cast<double>(tab.index) != *index) continue;
            if (groupID && tab.groupID != *groupID) continue;
            // Addresses and titles the extension may not learn match nothing it names.
            bool reveals = revealsTabAddress(record, tab.url);
            if (title && (!reveals || !matchesGlob(*title, tab.title))) continue;
            // The test for an address is needed although `reveals` is true: the "tabs" permission
            // also reveals tabs that have none, and matching would then read an empty optional.
            if (patterns && (!reveals || !tab.url ||
                             std::none_of(patterns->begin(), patterns->end(),
                                          [&](const auto& pattern) { return pattern.matches(*tab.url); })))
                continue;
            found.push_back(tab);
        }
    }
    return found;
}

// Without an index the tab goes to the end. With 3 tabs, 1 stays 1, 7 becomes 3 and -4 becomes 0,
// so the result is a valid place to insert at.
std::size_t newTabIndex(const std::optional<std::int64_t>& index, std::size_t count) {
    if (!index) return count;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(*index, 0, static_cast<std::int64_t>(count)));
}

// Decides which addresses an extension may open in a tab, and gives none for the others. The
// scheme is compared in small letters because case doesn't matter in it. An address without a
// scheme, or with one not listed, passes just when it names one of the browser's own pages.
std::optional<Url> extensionTabAddress(const Url& url) {
    std::string scheme = url.scheme() ? asciiLowercased(*url.scheme()) : "";
    // "about:blank" and its kind show an empty page, as asked.
    if (scheme == "https" || scheme == "http" || scheme == "webkit-extension" || scheme == "about")
        return url;
    if (browserPageFromInternalURL(url)) return url;
    return std::nullopt;
}

namespace {

// The palette's fixed colours in order, then the accent (index 6).
constexpr const char* paletteNames[] = {"yellow", "orange", "blue", "pink", "green", "purple", "grey"};

}  // namespace

// The accent is taken first, since 6 % 6 is 0 and would give yellow. Other numbers wrap around the
// six fixed colours: 7 gives orange. In C++ the remainder of a negative number is negative or
// zero, so -1 is lifted to 5, purple.
std::string extensionGroupColor(std::int64_t index) {
    if (index == 6) return paletteNames[6];
    std::int64_t fixed = index % 6;
    if (fixed < 0) fixed += 6;
    return paletteNames[fixed];
}

// The way back from extensionGroupColor for its seven names, with two more names mapped onto them.
// Index 3 is "pink" and 4 is "green", so a group set to "red" is described as "pink" afterwards.
// Names must be in small letters, and an unknown one gives none.
std::optional<std::int64_t> extensionGroupColorIndex(const std::string& name) {
    for (std::int64_t i = 0; i < 7; ++i)
        if (name == paletteNames[i]) return i;
    // The palette's rose stands for red, its sea green for cyan.
    if (name == "red") return 3;
    if (name == "cyan") return 4;
    return std::nullopt;
}

JsonValue describeExtensionGroup(const ExtensionGroupFacts& group) {
    return JsonValue::object({{"id", group.id},
                              {"windowId", group.windowID},
                              {"title", group.title},
                              {"color", extensionGroupColor(group.color)},
                              {"collapsed", group.collapsed},
                              {"shared", false}});
}

// Checks the conditions before looking at any group, so that a wrong one fails even when there are
// no groups. Missing and null conditions filter nothing.
std::vector<ExtensionGroupFacts> queryExtensionGroups(const std::vector<ExtensionGroupFacts>& groups,
                                                      const JsonValue& query,
                                                      std::optional<std::int64_t> currentWindow) {
    const ExtensionCallError wrong("Wrong arguments for tabGroups.query.");
    if (!query.isObject()) throw wrong;
    std::optional<bool> collapsed;
    if (const JsonValue* value = query.find("collapsed"); value && !value->isNull()) {
        if (!value->isBool()) throw wrong;
        collapsed = value->asBool();
    }
    std::optional<std::string> color;
    if (const JsonValue* value = query.find("color"); value && !value->isNull()) {
        if (!value->isString() || !extensionGroupColorIndex(value->asString())) throw wrong;
        color = value->asString();
    }
    const std::string* title = stringMember(query, "title");
    std::optional<std::int64_t> windowID;
    if (const JsonValue* value = query.find("windowId"); value && !value->isNull()) {
        if (!value->isInteger()) throw wrong;
        windowID = value->asInteger();
        // The constant for the caller's own window means the same here as in queryExtensionTabs.
        if (*windowID == currentWindowNumber) windowID = currentWindow.value_or(0);
    }
    std::vector<ExtensionGroupFacts> found;
    for (const auto& group : groups) {
        if (collapsed && group.collapsed != *collapsed) continue;
        // Compares names and not indexes, because several indexes share a name: groups with
        // colours 1 and 7 are both found by "orange".
        if (color && extensionGroupColor(group.color) != *color) continue;
        if (title && !matchesGlob(*title, group.title)) continue;
        if (windowID && group.windowID != *windowID) continue;
        found.push_back(group);
    }
    return found;
}

// Missing and null fields stay empty in the update, which keeps them apart from real values: an
// empty title or a "collapsed" of false is a change. As one bad field throws, the caller never
// gets part of an update.
ExtensionGroupUpdate extensionGroupUpdate(const JsonValue& properties) {
    const ExtensionCallError wrong("Wrong arguments for tabGroups.update.");
    if (!properties.isObject()) throw wrong;
    ExtensionGroupUpdate update;
    if (const JsonValue* value = properties.find("title"); value && !value->isNull()) {
        if (!value->isString()) throw wrong;
        update.title = value->asString();
    }
    if (const JsonValue* value = properties.find("color"); value && !value->isNull()) {
        // A value that is no text and a name that isn't known both end up as none and share one
        // error.
        auto index = value->isString() ? extensionGroupColorIndex(value->asString()) : std::nullopt;
        if (!index) throw wrong;
        update.color = index;
    }
    if (const JsonValue* value = properties.find("collapsed"); value && !value->isNull()) {
        if (!value->isBool()) throw wrong;
        update.collapsed = value->asBool();
    }
    return update;
}

double extensionZoomFactor(const JsonValue& factor) {
    // The check for finite numbers matters for NaN: it is neither below the minimum nor above the
    // maximum, so the range test further down would let it pass.
    if (!factor.isNumber() || !std::isfinite(factor.asDouble()))
        throw ExtensionCallError("Wrong arguments for tabs.setZoom.");
    double value = factor.asDouble();
    // Zero asks for the default zoom and is answered before the range test. Both limits themselves
    // are allowed.
    if (value == 0) return 1.0;
    if (value < extensionMinimumZoom || value > extensionMaximumZoom)
        throw ExtensionCallError("Zoom value is out of range.");
    return value;
}

// Keeps pinned tabs in front of the others. With 2 pinned and 3 other tabs, a pinned one may go to
// 0 through 2 and another to 2 through 5: index 0 for an unpinned tab becomes 2, and index 9 for a
// pinned one becomes 2.
std::size_t extensionMoveIndex(std::int64_t index, bool pinned, std::size_t pinnedCount, std::size_t others) {
    const auto first = static_cast<std::int64_t>(pinned ? 0 : pinnedCount);
    const auto last = static_cast<std::int64_t>(pinned ? pinnedCount : pinnedCount + others);
    // A negative index means the end of the tab's own section. It has to be caught before the
    // clamp, which would send it to the start.
    if (index < 0) return static_cast<std::size_t>(last);
    return static_cast<std::size_t>(std::clamp(index, first, last));
}

// Turns a snapshot of 4 bytes per pixel into a data address with a PNG or, for any other format
// name, a JPEG. Gives none when the size isn't positive, when there are fewer bytes than the size
// needs or when encoding fails. The byte check comes first because the loop below reads without
// one.
std::optional<std::string> extensionCaptureAddress(const PageSnapshot& snapshot, const std::string& format,
                                                   int quality) {
    if (snapshot.width <= 0 || snapshot.height <= 0 ||
        snapshot.rgba.size() < static_cast<std::size_t>(snapshot.width) * snapshot.height * 4)
        return std::nullopt;
    const bool png = format == "png";
    // The engine's rows are premultiplied; the picture is put over white, as a page shows.
    const std::size_t pixels = static_cast<std::size_t>(snapshot.width) * snapshot.height;
    std::vector<std::uint8_t> rgb(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* pixel = &snapshot.rgba[i * 4];
        // Premultiplied colours already contain their share of alpha, so laying them over white
        // adds just the missing part: a value of 64 at alpha 128 becomes 64 + 127 = 191. Full
        // alpha adds nothing and zero alpha gives 255. The minimum stops a colour larger than its
        // alpha from wrapping around in a byte.
        const unsigned alpha = pixel[3];
        for (int c = 0; c < 3; ++c)
            rgb[i * 3 + c] = static_cast<std::uint8_t>(std::min(255u, pixel[c] + (255 - alpha)));
    }
    // The pixbuf uses the bytes of `rgb` without copying or freeing them, so `rgb` has to live
    // longer; being declared earlier, it is destroyed later. Rows are packed without padding,
    // hence a row length of width times 3.
    auto pixbuf = GObjectRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
        rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, snapshot.width, snapshot.height, snapshot.width * 3, nullptr,
        nullptr));
    if (!pixbuf) return std::nullopt;
    gchar* saving = nullptr;
    gsize size = 0;
    // The JPEG encoder takes its quality as text from 0 to 100. PNG is lossless and gets no such
    // option.
    const std::string level = std::to_string(std::clamp(quality, 0, 100));
    const gboolean saved =
        png ? gdk_pixbuf_save_to_buffer(pixbuf.get(), &saving, &size, "png", nullptr, nullptr)
            : gdk_pixbuf_save_to_buffer(pixbuf.get(), &saving, &size, "jpeg", nullptr, "quality", level.c_str(),
                                        nullptr);
    // Takes over the buffer GLib allocated before the result is checked, so that it is freed on
    // both ways out.
    GCharHandle buffer(saving);
    if (!saved || !buffer || size == 0) return std::nullopt;
    // The length is passed along because image data contains zero bytes, at which a plain C string
    // would end.
    return std::string(png ? "data:image/png;base64," : "data:image/jpeg;base64,") +
           base64Encode(std::string_view(buffer.get(), size));
}

}  // namespace mirl
