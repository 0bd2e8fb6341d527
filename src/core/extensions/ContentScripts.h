#pragma once

#include <string>
#include <vector>

#include "core/base/JsonValue.h"

namespace mirl {

// One "content_scripts" entry of a manifest as the engine injects it: its files in order, and
// the pages it reaches as the engine's allow and block lists.
struct ContentScriptPlan {
    enum class RunAt { documentStart, documentEnd };
    std::vector<std::string> scripts;
    std::vector<std::string> styleSheets;
    // The entry's patterns that the granted ones cover, and the granted ones inside its
    // patterns; never empty in a plan.
    std::vector<std::string> allowList;
    // The entry's exclusions and the patterns the user denied.
    std::vector<std::string> blockList;
    bool allFrames = false;
    RunAt runAt = RunAt::documentEnd;
    // Runs in the page's own world instead of the extension's.
    bool mainWorld = false;

    friend bool operator==(const ContentScriptPlan&, const ContentScriptPlan&) = default;
};

// The entries that reach any page with the grants; an entry the grants don't reach is left out.
std::vector<ContentScriptPlan> contentScriptPlans(const JsonValue& manifest,
                                                  const std::vector<std::string>& granted,
                                                  const std::vector<std::string>& denied);

// The engine's allow list for scripts of `matches` under the grants: the patterns the grants
// cover, and the grants inside them; empty when the grants reach none of them.
std::vector<std::string> engineAllowList(const std::vector<std::string>& matches,
                                         const std::vector<std::string>& granted);
// The engine's forms of the patterns that parse, each once, added to `list`.
void addEngineForms(std::vector<std::string>& list, const std::vector<std::string>& patterns);

// The script world of an extension's content scripts.
std::string contentScriptWorld(const std::string& key);

}  // namespace mirl
