#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/extensions/WebStoreBridge.h"
#include "core/tabs/PageScriptMessages.h"
#include "core/web/PageScripts.h"

namespace mirl {

// One of the browser's scripts in every page a tab shows.
struct PageUserScript {
    // The resource files (under resources/scripts/) joined into the script, in order.
    std::vector<std::string> resources;
    // The page's own world only where the script must replace what the page sees (`window.open`,
    // `innerWidth`, `AudioContext`); everything that talks to the browser runs in its own world.
    ScriptWorld world = ScriptWorld::client;
    bool atDocumentStart = true;
    bool mainFrameOnly = false;
};

// The scripts every tab's page gets, in the order they are installed.
std::vector<PageUserScript> pageUserScripts();

// The source text of a script, or none when a resource is missing.
std::optional<std::string> pageUserScriptSource(const PageUserScript& script);

// The names of the messages the browser's scripts post, each with a handler of its own.
const std::vector<std::string_view>& pageScriptMessageNames();

// Gives a page the browser's scripts, in their order, the extension store's page script last
// (for the store at `storeOrigin`). A page whose scripts were removed gets them again this way;
// its message handlers stay.
void addPageUserScripts(PageScripts& page, const std::string& storeOrigin = defaultWebStoreOrigin);

// Gives a new page a handler for each of the scripts' messages, once. Messages reach `deliver`
// with the sender the browser's part of the web process reported (only the browser's own world
// can post them), for the tab to check.
void addPageScriptMessageHandlers(
    PageScripts& page,
    std::function<void(std::string_view name, const JsonValue& body, const ScriptMessageSender& sender)> deliver);

}  // namespace mirl
