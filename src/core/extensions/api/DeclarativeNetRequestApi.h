#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/extensions/api/ExtensionApi.h"

namespace mirl {

class DeclarativeNetRequestMatchLog;
class DeclarativeNetRequestRules;

// What "declarativeNetRequest" reaches of the engine.
struct DeclarativeNetRequestApiPort {
    // The loaded extension's rules; none without either of the namespace's permissions.
    std::function<DeclarativeNetRequestRules*(const Uuid& recordID)> rules;
    // Puts the changed rules in force; `done` hears once the engine has them, with the failure's
    // text where it couldn't take them.
    std::function<void(const Uuid& recordID, std::function<void(std::optional<std::string> failure)> done)>
        apply;
    // The matches of the loaded extension's rules lately; none where it keeps none.
    std::function<DeclarativeNetRequestMatchLog*(const Uuid& recordID)> matches;
    // The time now, in milliseconds since the Unix epoch.
    std::function<double()> now;
};

// "declarativeNetRequest": the extension's request rules; a call that changes them is answered
// once they act. getMatchedRules answers with "declarativeNetRequestFeedback" for every tab, or
// with "activeTab" for the one tab the call names.
std::unique_ptr<ExtensionApiNamespace> makeDeclarativeNetRequestApi(DeclarativeNetRequestApiPort port);

}  // namespace mirl
