#pragma once

#include <string>
#include <vector>

#include "core/web/WebPage.h"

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

}  // namespace mirl
