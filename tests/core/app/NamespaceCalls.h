#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/base/Json.h"
#include "core/extensions/api/ExtensionApi.h"
#include "core/model/InstalledExtension.h"

namespace mirl::test {

// What the profile's namespaces answer `caller`'s call with the arguments `args` (a JSON array).
inline ExtensionApiAnswer callWithArguments(const ExtensionApiTable& table, const InstalledExtension& caller,
                                            const std::string& api, const std::string& args) {
    ExtensionCall call{api, parseJson(args)};
    ExtensionCallSource source;
    std::optional<ExtensionApiAnswer> answer;
    EXPECT_TRUE(
        table.dispatch({caller.id, caller, call, source}, [&](ExtensionApiAnswer given) { answer = given; }));
    return answer.value_or(ExtensionApiAnswer::reject("no answer"));
}

// The same for a call of one details object.
inline ExtensionApiAnswer callWithDetails(const ExtensionApiTable& table, const InstalledExtension& caller,
                                          const std::string& api, const std::string& details) {
    return callWithArguments(table, caller, api, "[" + details + "]");
}

}  // namespace mirl::test
