#include "core/tabs/PageUserScripts.h"

#include "core/base/Resources.h"

namespace mirl {

std::vector<PageUserScript> pageUserScripts() {
    const auto page = ScriptWorld::page;
    const auto browser = ScriptWorld::client;
    return {
        {{"scripts/page/layout-viewport.js"}, page, true, true},
        {{"scripts/page/blocked-popups.js"}, page, true, false},
        {{"scripts/page/popup-relay.js"}, browser, true, false},
        {{"scripts/page/shortcuts.js"}, browser, true, false},
        {{"scripts/page/audio-recovery.js"}, page, true, false},
        {{"scripts/page/link-hover.js"}, browser, true, false},
        {{"scripts/page/favicon-reporter-head.js", "scripts/favicon-links.js",
          "scripts/page/favicon-reporter-tail.js"},
         browser,
         true,
         true},
        {{"scripts/page/media.js"}, browser, false, false},
    };
}

std::optional<std::string> pageUserScriptSource(const PageUserScript& script) {
    std::string source;
    for (const auto& resource : script.resources) {
        auto bytes = resourceBytes(resource);
        if (!bytes) return std::nullopt;
        source += *bytes;
        source += '\n';
    }
    return source;
}

}  // namespace mirl
