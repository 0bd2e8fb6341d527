#pragma once

#include <glib.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/Uuid.h"

namespace mirl {

// The scripting objects' paths below the application's: each window at
// "<application>/scripting/window/<id>" and each of its tabs at ".../window/<id>/tab/<id>", the ids
// as 32 upper-case hex digits.
std::string scriptPathNode(const Uuid& id);
std::string scriptWindowPath(std::string_view applicationPath, const Uuid& window);
std::string scriptTabPath(std::string_view applicationPath, const Uuid& window, const Uuid& tab);

// What an object path names, read without looking anything up: the ids in their text form.
// Lower-case digits name nothing, as no id is written so.
struct ScriptObjectAddress {
    enum class Kind { none, application, window, tab, unknown } kind = Kind::unknown;
    std::string windowID;
    std::string tabID;
};
ScriptObjectAddress readScriptObjectPath(std::string_view path, std::string_view applicationPath);

// The arguments of the bus's methods as a caller sent them. A reader gives none when the
// parameters are not of the method's type; entries of a dictionary of another type than the
// interface gives are left out.
struct BrowserCommandCall {
    std::string name;
    // "direct": an address text, or the path of a window or a tab.
    std::optional<std::string> directText;
    std::optional<std::string> directPath;
    std::optional<std::string> tabPath;
    std::optional<std::string> windowPath;
};
std::optional<BrowserCommandCall> readBrowserCommandCall(GVariant* parameters);

struct MakeCall {
    std::string classCode;
    // "URL", or else "pURL".
    std::optional<std::string> url;
    std::string location;
};
std::optional<MakeCall> readMakeCall(GVariant* parameters);

struct JavaScriptCall {
    std::string script;
    std::string tabPath;
};
std::optional<JavaScriptCall> readJavaScriptCall(GVariant* parameters);

// A property value a caller sets; none when it is not of the property's type.
std::optional<std::string> readScriptText(GVariant* value);
std::optional<std::string> readScriptPath(GVariant* value);
std::optional<bool> readScriptFlag(GVariant* value);
std::optional<std::array<std::int32_t, 4>> readScriptBounds(GVariant* value);

}  // namespace mirl
