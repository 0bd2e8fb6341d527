#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/base/JsonValue.h"
#include "core/web/FrameInfo.h"

namespace mirl {

// A compiled list of content rules (what the content blocker keeps out of pages), made by the
// engine and kept opaque. A list rebuilt from the same rules is another object, so lists are
// compared by identity.
class ContentRuleList {
public:
    virtual ~ContentRuleList() = default;
};
using ContentRuleListRef = std::shared_ptr<const ContentRuleList>;

// Scripts the browser runs either see the page's own globals (`page`) or run apart from
// them, sharing only the document (`client`); the password scripts have a world of their own
// (`credentials`), the only one whose password messages are heard.
enum class ScriptWorld { page, client, credentials };

// A script's answer: its value as JSON, or the engine's error text.
struct ScriptResult {
    std::optional<JsonValue> value;
    std::optional<std::string> error;
};
using ScriptCallback = std::function<void(const ScriptResult&)>;

// A message the browser's own scripts send from a page: in the browser's world they call
// `mirl.postMessage(name, body)`, where the page's scripts can neither see nor call it.
struct ScriptMessage {
    std::string name;
    JsonValue body;
    // The frame the message came from.
    FrameInfo frame;
    // The browser's world it was posted in.
    ScriptWorld world = ScriptWorld::client;
};
using ScriptMessageHandler = std::function<void(const ScriptMessage&)>;

enum class ScriptInjectionTime { documentStart, documentEnd };

// A script the page runs in every document it loads, before (or right after) the document's
// own.
struct UserScript {
    std::string source;
    // The browser's world, unless the script must touch the page's own globals.
    ScriptWorld world = ScriptWorld::client;
    ScriptInjectionTime injectionTime = ScriptInjectionTime::documentStart;
    // Only in the top document; otherwise in every frame.
    bool mainFrameOnly = false;
};

// The answer of a script run in one frame, with the frame it ran in (its origin at that
// moment); no frame when it is gone.
struct FrameScriptResult {
    ScriptResult result;
    std::optional<FrameInfo> frame;
};
using FrameScriptCallback = std::function<void(const FrameScriptResult&)>;

// The browser's scripts in a page: run once, for every document, or heard from; and the
// content rules its loads pass.
class PageScripts {
public:
    virtual ~PageScripts() = default;

    // Runs `script` in the main frame, as the user's gesture.
    virtual void evaluateScript(const std::string& script, ScriptWorld world, ScriptCallback done) = 0;
    // Runs `script` in the main frame where it needs nothing of the user's gesture: one that reads
    // the page, or pauses its media. Its value reaches the browser without a JavaScript engine of
    // the browser's own process.
    virtual void evaluateScriptWithoutGesture(const std::string& script, ScriptWorld world,
                                              ScriptCallback done) {
        evaluateScript(script, world, std::move(done));
    }
    // Runs `body` as an async function with `arguments` (a JSON object) as its named parameters.
    virtual void callAsyncScript(const std::string& body, const JsonValue& arguments, ScriptWorld world,
                                 ScriptCallback done) = 0;
    // Runs `script` in the browser's world of the frame `frameID` (from a message or a form);
    // the answer names the frame as it is when the script runs, so the caller can check its
    // origin before it trusts the result.
    virtual void evaluateScriptInFrame(std::uint64_t frameID, const std::string& script,
                                       FrameScriptCallback done) = 0;

    // Scripts for every document the page loads from now on.
    virtual void addUserScript(const UserScript& script) = 0;
    // Takes every script out, the extensions' as well.
    virtual void removeAllUserScripts() = 0;
    // Puts the profile's extensions' content and user scripts in again, after the browser's own.
    virtual void addExtensionUserScripts() {}
    // Messages named `name` from the browser's scripts go to `handler` (one handler a name,
    // the last one given); messages without a handler are dropped.
    virtual void addScriptMessageHandler(const std::string& name, ScriptMessageHandler handler) = 0;
    virtual void removeScriptMessageHandler(const std::string& name) = 0;
    // Content rules for the loads the page makes from now on; a list the page already has, or
    // one it never had, changes nothing.
    virtual void addContentRuleList(const ContentRuleListRef& list) = 0;
    virtual void removeContentRuleList(const ContentRuleListRef& list) = 0;
};

}  // namespace mirl
