#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/api/ExtensionApi.h"
#include "core/model/InstalledExtension.h"

namespace mirl::test {

// One namespace in a table of its own, called as the browser calls it: the shared checks of the
// table come first.
struct ApiCalls {
    explicit ApiCalls(std::unique_ptr<ExtensionApiNamespace> handler) {
        if (handler) table.add(std::move(handler));
    }

    // The answer as "<value's JSON>" or "error: <text>"; "not taken" where no namespace takes the
    // call and "no answer" while it waits. `args` is the call's JSON array.
    std::string call(const std::string& api, const std::string& args = "[null]") {
        return call(api, args, source);
    }
    std::string call(const std::string& api, const std::string& args, const ExtensionCallSource& from) {
        ExtensionCall made{api, parseJson(args)};
        auto answer = std::make_shared<std::optional<ExtensionApiAnswer>>();
        last = answer;
        if (!table.dispatch({record.id, record, made, from, page},
                            [answer](ExtensionApiAnswer given) { *answer = std::move(given); }))
            return "not taken";
        return latest();
    }
    // The last call's answer as `call` gives it, for one that answers later.
    std::string latest() const { return last && *last ? text(**last) : "no answer"; }
    // The same from one of the extension's content scripts.
    std::string fromContentScript(const std::string& api, const std::string& args = "[null]") {
        ExtensionCallSource script = source;
        script.contentScript = true;
        return call(api, args, script);
    }

    static std::string text(const ExtensionApiAnswer& answer) {
        return answer.ok ? writeJson(answer.value) : "error: " + answer.error;
    }

    ExtensionApiTable table;
    InstalledExtension record;
    ExtensionCallSource source;
    void* page = nullptr;
    std::shared_ptr<std::optional<ExtensionApiAnswer>> last;
};

}  // namespace mirl::test
