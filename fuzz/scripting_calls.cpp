// What other programs send the scripting bus: the first line names a reader ("BrowserCommand",
// "Make", "DoJavaScript", "Text", "Path", "Flag", "Bounds", or "Object" for an object path as
// text) and may give a value type after a space; the rest is the value in the bus's own
// serialised form, read as the bus hands it over. A call's arguments are read only when their
// type is the method's; every text and path read is valid, and a path names a window or a tab
// only when it is exactly that object's path.
#include <glib.h>

#include <string>

#include "FuzzSupport.h"
#include "core/app/ScriptingCalls.h"
#include "core/base/GLibHandle.h"

using namespace mirl;

namespace {

constexpr std::string_view applicationPath = "/app/quorvel/mirl";

void checkText(const std::string& text) { fuzz::require(g_utf8_validate(text.data(), text.size(), nullptr)); }

void checkPath(const std::string& path) {
    fuzz::require(g_variant_is_object_path(path.c_str()));
    auto address = readScriptObjectPath(path, applicationPath);
    using Kind = ScriptObjectAddress::Kind;
    fuzz::require((address.kind == Kind::none) == (path == "/"));
    fuzz::require((address.kind == Kind::application) == (path == applicationPath));
    if (address.kind == Kind::window || address.kind == Kind::tab) {
        auto window = Uuid::fromString(address.windowID);
        fuzz::require(window && window->toString() == address.windowID);
        if (address.kind == Kind::window) {
            fuzz::require(address.tabID.empty() && path == scriptWindowPath(applicationPath, *window));
        } else {
            auto tab = Uuid::fromString(address.tabID);
            fuzz::require(tab && tab->toString() == address.tabID);
            fuzz::require(path == scriptTabPath(applicationPath, *window, *tab));
        }
    }
}

void checkPath(const std::optional<std::string>& path) {
    if (path) checkPath(*path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto [line, rest] = fuzz::lineAndRest(fuzz::text(data, size));
    auto space = line.find(' ');
    std::string reader(line.substr(0, space));
    if (reader == "Object") {
        std::string path(rest);
        if (g_variant_is_object_path(path.c_str())) checkPath(path);
        // Whatever the text, reading it names at most what it spells out.
        auto address = readScriptObjectPath(rest, applicationPath);
        if (!address.windowID.empty()) fuzz::require(rest.find(address.windowID.substr(0, 8)) != rest.npos);
        return 0;
    }
    const char* expected = reader == "BrowserCommand" ? "(sa{sv})"
                           : reader == "Make"         ? "(sa{sv}o)"
                           : reader == "DoJavaScript" ? "(so)"
                           : reader == "Text"         ? "s"
                           : reader == "Path"         ? "o"
                           : reader == "Flag"         ? "b"
                           : reader == "Bounds"       ? "(iiii)"
                                                      : nullptr;
    if (!expected) return 0;
    std::string type = space == std::string_view::npos ? expected : std::string(line.substr(space + 1));
    if (!g_variant_type_string_is_valid(type.c_str())) type = expected;
    if (!g_variant_type_is_definite(G_VARIANT_TYPE(type.c_str()))) return 0;
    GLibHandle<GBytes, g_bytes_unref> bytes(g_bytes_new(rest.data(), rest.size()));
    GVariantHandle value(
        g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE(type.c_str()), bytes.get(), FALSE)));
    const bool fits = type == expected;
    if (reader == "BrowserCommand") {
        auto call = readBrowserCommandCall(value.get());
        fuzz::require(call.has_value() == fits);
        if (!call) return 0;
        checkText(call->name);
        fuzz::require(!(call->directText && call->directPath));
        if (call->directText) checkText(*call->directText);
        checkPath(call->directPath);
        checkPath(call->tabPath);
        checkPath(call->windowPath);
    } else if (reader == "Make") {
        auto call = readMakeCall(value.get());
        fuzz::require(call.has_value() == fits);
        if (!call) return 0;
        checkText(call->classCode);
        if (call->url) checkText(*call->url);
        checkPath(call->location);
    } else if (reader == "DoJavaScript") {
        auto call = readJavaScriptCall(value.get());
        fuzz::require(call.has_value() == fits);
        if (!call) return 0;
        checkText(call->script);
        checkPath(call->tabPath);
    } else if (reader == "Text") {
        auto text = readScriptText(value.get());
        fuzz::require(text.has_value() == fits);
        if (text) checkText(*text);
    } else if (reader == "Path") {
        auto path = readScriptPath(value.get());
        fuzz::require(path.has_value() == fits);
        checkPath(path);
    } else if (reader == "Flag") {
        fuzz::require(readScriptFlag(value.get()).has_value() == fits);
    } else {
        fuzz::require(readScriptBounds(value.get()).has_value() == fits);
    }
    return 0;
}
