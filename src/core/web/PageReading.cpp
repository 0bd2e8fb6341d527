#include "core/web/PageReading.h"

#include <stdexcept>

#include "core/base/JsonValue.h"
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
    if (result.error) throw std::runtime_error(*result.error);
    if (result.value && result.value->isString()) return result.value->asString();
    return {};
}

PageReadingAnswer pageReadingOf(const ScriptResult& result) {
    if (result.error) throw std::runtime_error(*result.error);
    PageReadingAnswer answer;
    if (!result.value || !result.value->isObject()) return answer;
    const JsonValue& value = *result.value;
    if (value["text"].isString()) answer.text = value["text"].asString();
    answer.truncated = value["truncated"].isBool() && value["truncated"].asBool();
    if (value["coverage"].isString()) answer.coverage = value["coverage"].asString();
    return answer;
}

}  // namespace mirl
