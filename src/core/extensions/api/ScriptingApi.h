#pragma once

#include <functional>
#include <memory>

#include "core/extensions/api/TabsApi.h"

namespace mirl {

class ContentScriptRegistrations;

// What "scripting" reaches of the engine.
struct ScriptingApiPort {
    // The browser's tab calls: without them there is no tab to script.
    TabCallsAccess tabs;
    // The loaded extension's manifest.
    std::function<JsonValue(const Uuid& recordID)> manifest;
    // The content scripts it registered while running, and putting them into the pages anew.
    std::function<ContentScriptRegistrations*(const Uuid& recordID)> registrations;
    std::function<void(const Uuid& recordID)> installRegistrations;
    // Runs the call's script or style sheet in the tab it names (`version2`: for version 2's
    // `tabs` calls, which name code).
    std::function<void(const Uuid& recordID, const ExtensionCall& call, bool version2,
                       ExtensionApiReply reply)>
        inject;
};

// "scripting", which version 2's tabs.executeScript and tabs.insertCSS call as well: injection
// into a tab's frames, and content scripts registered while running.
std::unique_ptr<ExtensionApiNamespace> makeScriptingApi(ScriptingApiPort port);

}  // namespace mirl
