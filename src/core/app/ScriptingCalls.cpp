/*
 * Translates between the bus's form of scripting requests and plain C++ values, without looking up
 * a live window or tab. Ids lose their hyphens on the way into an object path and get them back
 * when a path is read. The call readers check the whole type before unpacking, then copy the
 * strings, so their results outlive the GVariant. A failed type check gives an empty optional, not
 * an exception.
 */
#include "core/app/ScriptingCalls.h"

#include <algorithm>

#include "core/base/GLibHandle.h"

namespace mirl {

namespace {

// The builders and the reader share these, so both agree on the tree. The leading slash also keeps
// "/appx/scripting/window/" from passing as a path below "/app".
constexpr std::string_view windowsFolder = "/scripting/window/";
constexpr std::string_view tabsFolder = "/tab/";

// The text form of an id's path component; none unless it is 32 upper-case hex digits.
std::optional<std::string> idText(std::string_view hex) {
    if (hex.size() != 32) return std::nullopt;
    if (!std::ranges::all_of(hex, [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }))
        return std::nullopt;
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < hex.size(); ++i) {
        // Puts the hyphens back in the 8-4-4-4-12 form: 32 digits and 4 hyphens make the 36
        // characters reserved.
        if (i == 8 || i == 12 || i == 16 || i == 20) out.push_back('-');
        out.push_back(hex[i]);
    }
    return out;
}

// The value must be non-null and of a string type, as g_variant_get_string requires; the callers
// settle that first.
std::string text(GVariant* value) { return g_variant_get_string(value, nullptr); }

std::optional<std::string> entry(GVariant* dictionary, const char* key, const GVariantType* type) {
    // The lookup gives null both for a missing key and for a value of another type, so either ends
    // as no entry. The handle drops the reference the lookup returns.
    GVariantHandle value(g_variant_lookup_value(dictionary, key, type));
    if (!value) return std::nullopt;
    return text(value.get());
}

bool isOfType(GVariant* value, const char* type) {
    return value && g_variant_is_of_type(value, G_VARIANT_TYPE(type));
}

}  // namespace

std::string scriptPathNode(const Uuid& id) {
    std::string text = id.toString();
    std::erase(text, '-');
    return text;
}

std::string scriptWindowPath(std::string_view applicationPath, const Uuid& window) {
    return std::string(applicationPath) + std::string(windowsFolder) + scriptPathNode(window);
}

std::string scriptTabPath(std::string_view applicationPath, const Uuid& window, const Uuid& tab) {
    return scriptWindowPath(applicationPath, window) + std::string(tabsFolder) + scriptPathNode(tab);
}

ScriptObjectAddress readScriptObjectPath(std::string_view path, std::string_view applicationPath) {
    using Kind = ScriptObjectAddress::Kind;
    // Starts as unknown, so a bare return of out further down rejects the path.
    ScriptObjectAddress out;
    if (path == "/") {
        out.kind = Kind::none;
        return out;
    }
    if (path == applicationPath) {
        out.kind = Kind::application;
        return out;
    }
    if (!path.starts_with(applicationPath)) return out;
    auto rest = path.substr(applicationPath.size());
    if (!rest.starts_with(windowsFolder)) return out;
    rest.remove_prefix(windowsFolder.size());
    // substr takes at most 32 characters and idText refuses fewer, so removing 32 below can't run
    // past the end.
    auto window = idText(rest.substr(0, 32));
    if (!window) return out;
    rest.remove_prefix(32);
    if (rest.empty()) {
        out.kind = Kind::window;
        out.windowID = std::move(*window);
        return out;
    }
    if (!rest.starts_with(tabsFolder)) return out;
    // The whole remainder must be the id, so a trailing slash or a further component leaves the
    // path unknown.
    auto tab = idText(rest.substr(tabsFolder.size()));
    if (!tab) return out;
    out.kind = Kind::tab;
    out.windowID = std::move(*window);
    out.tabID = std::move(*tab);
    return out;
}

std::optional<BrowserCommandCall> readBrowserCommandCall(GVariant* parameters) {
    if (!isOfType(parameters, "(sa{sv})")) return std::nullopt;
    const char* name = nullptr;
    GVariant* arguments = nullptr;
    // "&s" lends a pointer into parameters, while "@a{sv}" hands over a reference, which held
    // releases on each way out.
    g_variant_get(parameters, "(&s@a{sv})", &name, &arguments);
    GVariantHandle held(arguments);
    BrowserCommandCall call;
    call.name = name;
    // Looked up without a type, since the entry may be a string or an object path. With another
    // type both fields stay empty.
    if (GVariantHandle direct{g_variant_lookup_value(arguments, "direct", nullptr)}) {
        if (g_variant_is_of_type(direct.get(), G_VARIANT_TYPE_STRING))
            call.directText = text(direct.get());
        else if (g_variant_is_of_type(direct.get(), G_VARIANT_TYPE_OBJECT_PATH))
            call.directPath = text(direct.get());
    }
    call.tabPath = entry(arguments, "tab", G_VARIANT_TYPE_OBJECT_PATH);
    call.windowPath = entry(arguments, "window", G_VARIANT_TYPE_OBJECT_PATH);
    return call;
}

std::optional<MakeCall> readMakeCall(GVariant* parameters) {
    if (!isOfType(parameters, "(sa{sv}o)")) return std::nullopt;
    const char* classCode = nullptr;
    GVariant* properties = nullptr;
    const char* location = nullptr;
    g_variant_get(parameters, "(&s@a{sv}&o)", &classCode, &properties, &location);
    GVariantHandle held(properties);
    MakeCall call{classCode, std::nullopt, location};
    // "URL" wins when both are strings; a "URL" of another type is passed over and "pURL" is
    // tried.
    for (const char* key : {"URL", "pURL"})
        if ((call.url = entry(properties, key, G_VARIANT_TYPE_STRING))) break;
    return call;
}

std::optional<JavaScriptCall> readJavaScriptCall(GVariant* parameters) {
    if (!isOfType(parameters, "(so)")) return std::nullopt;
    const char* script = nullptr;
    const char* tab = nullptr;
    g_variant_get(parameters, "(&s&o)", &script, &tab);
    return JavaScriptCall{script, tab};
}

std::optional<std::string> readScriptText(GVariant* value) {
    if (!isOfType(value, "s")) return std::nullopt;
    return text(value);
}

std::optional<std::string> readScriptPath(GVariant* value) {
    if (!isOfType(value, "o")) return std::nullopt;
    return text(value);
}

std::optional<bool> readScriptFlag(GVariant* value) {
    if (!isOfType(value, "b")) return std::nullopt;
    return g_variant_get_boolean(value) != FALSE;
}

std::optional<std::array<std::int32_t, 4>> readScriptBounds(GVariant* value) {
    if (!isOfType(value, "(iiii)")) return std::nullopt;
    std::array<std::int32_t, 4> bounds{};
    // g_variant_get writes through these pointers as the format says, so the type test must come
    // first.
    g_variant_get(value, "(iiii)", &bounds[0], &bounds[1], &bounds[2], &bounds[3]);
    return bounds;
}

}  // namespace mirl
