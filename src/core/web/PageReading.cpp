/*
 * Builds the reading script from two bundled scripts and turns the engine's answer to it back into
 * plain text or an exception.
 */
#include "core/web/PageReading.h"

#include <stdexcept>

#include "core/base/Resources.h"

namespace mirl {

const std::string& pageReadingScript() {
    static const std::string script =
        "const mainContentOnly = true, characterLimit = 50000;\n"
        "const read = () => {\n" +
        pageScript("page-reading.js") + "\n};\n" + pageScript("offline-page-reading.js");
    return script;
}

std::string pageTextOf(const ScriptResult& result) {
    // The error is looked at first, so an answer carrying both throws.
    if (result.error) throw std::runtime_error(*result.error);
    if (result.value && result.value->isString()) return result.value->asString();
    return {};
}

}  // namespace mirl
