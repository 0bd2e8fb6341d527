/*
 * Checks the readers that turn object paths and GVariant arguments into plain values for scripting
 * calls. Paths are built from two ids, read back and compared with near misses; arguments are
 * written in GVariant text form and parsed by one helper before a reader gets them. A call whose
 * tuple has the wrong type gives nothing at all, while a single dictionary entry of the wrong type
 * is only left out.
 */
#include <gtest/gtest.h>

#include "core/app/ScriptingCalls.h"
#include "core/base/GLibHandle.h"

namespace mirl {
namespace {

constexpr std::string_view app = "/app/quorvel/mirl";

// The handle owns the parsed value. No error is collected, so text that doesn't fit the type gives
// a null handle.
GVariantHandle parsed(const char* type, const char* text) {
    return GVariantHandle(g_variant_parse(G_VARIANT_TYPE(type), text, nullptr, nullptr, nullptr));
}

TEST(ScriptingCalls, AnObjectPathNamesExactlyTheObjectItSpells) {
    using Kind = ScriptObjectAddress::Kind;
    // The ids are spelled with dashes here, the paths carry the same 32 digits without them, and
    // the address read back has the dashes again.
    const auto window = *Uuid::fromString("0F8A1C2D-3B4E-4F5A-8B9C-0D1E2F3A4B5C");
    const auto tab = *Uuid::fromString("A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D");
    const std::string windowPath = scriptWindowPath(app, window), tabPath = scriptTabPath(app, window, tab);
    EXPECT_EQ(windowPath, "/app/quorvel/mirl/scripting/window/0F8A1C2D3B4E4F5A8B9C0D1E2F3A4B5C");
    EXPECT_EQ(tabPath, windowPath + "/tab/A1B2C3D4E5F64A7B8C9D0E1F2A3B4C5D");
    struct Case {
        std::string path;
        Kind kind;
    };
    // A path must match to the last character: lower-case digits, 31 or 33 digits, a trailing
    // slash or a longer application name make it unknown. The dashed id is cut to 32 characters,
    // so its length alone would pass, and the one ending in G fails only on that digit.
    const Case cases[] = {
        {"/", Kind::none},
        {std::string(app), Kind::application},
        {windowPath, Kind::window},
        {tabPath, Kind::tab},
        {"/app/quorvel/mirl/scripting/window/0f8a1c2d3b4e4f5a8b9c0d1e2f3a4b5c", Kind::unknown},
        {windowPath + "/tab/", Kind::unknown},
        {windowPath + "/tab", Kind::unknown},
        {windowPath + "0", Kind::unknown},
        {tabPath + "0", Kind::unknown},
        {tabPath.substr(0, tabPath.size() - 1), Kind::unknown},
        {"/app/quorvel/mirl/scripting/window/0F8A1C2D-3B4E-4F5A-8B9C-0D1E2F3A", Kind::unknown},
        {"/app/quorvel/mirlx/scripting/window/0F8A1C2D3B4E4F5A8B9C0D1E2F3A4B5C", Kind::unknown},
        {"/app/quorvel", Kind::unknown},
        {"/app/quorvel/mirl/scripting/window/0F8A1C2D3B4E4F5A8B9C0D1E2F3A4B5G", Kind::unknown},
    };
    for (const auto& c : cases) {
        auto address = readScriptObjectPath(c.path, app);
        EXPECT_EQ(address.kind, c.kind) << c.path;
        // A tab's address names its window as well, so the window id is checked for both kinds.
        if (c.kind == Kind::window || c.kind == Kind::tab) {
            EXPECT_EQ(address.windowID, window.toString()) << c.path;
        }
        if (c.kind == Kind::tab) {
            EXPECT_EQ(address.tabID, tab.toString()) << c.path;
        }
    }
}

TEST(ScriptingCalls, ACallIsReadOnlyWhenItsArgumentsAreOfTheMethodsType) {
    // The parsed value is gone once this statement ends, so the command read from it must not
    // point into it.
    auto command = readBrowserCommandCall(
        parsed("(sa{sv})", "('open location', {'direct': <'https://example.com/'>, 'tab': <objectpath '/a'>, "
                           "'window': <'not a path'>})")
            .get());
    ASSERT_TRUE(command);
    EXPECT_EQ(command->name, "open location");
    EXPECT_EQ(command->directText, "https://example.com/");
    EXPECT_FALSE(command->directPath);
    EXPECT_EQ(command->tabPath, "/a");
    EXPECT_FALSE(command->windowPath);  // a text where a path goes is left out

    // The same 'direct' key fills directPath or directText, depending on the type of its value.
    auto closing = readBrowserCommandCall(parsed("(sa{sv})", "('close', {'direct': <objectpath '/b'>})").get());
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->directPath, "/b");
    EXPECT_FALSE(closing->directText);

    // 'URL' holds a number and 'pURL' a text, and the address comes from the text.
    auto make = readMakeCall(parsed("(sa{sv}o)", "('ctab', {'URL': <5>, 'pURL': <'about:blank'>}, '/')").get());
    ASSERT_TRUE(make);
    EXPECT_EQ(make->classCode, "ctab");
    EXPECT_EQ(make->url, "about:blank");
    EXPECT_EQ(make->location, "/");

    auto script = readJavaScriptCall(parsed("(so)", "('document.title', '/t')").get());
    ASSERT_TRUE(script);
    EXPECT_EQ(script->script, "document.title");
    EXPECT_EQ(script->tabPath, "/t");

    // These differ in the tuple's type: a string for the dictionary, no location, and a string for
    // the path even though '/' would be a valid one. A null value is refused too.
    EXPECT_FALSE(readBrowserCommandCall(parsed("(ss)", "('close', 'x')").get()));
    EXPECT_FALSE(readMakeCall(parsed("(sa{sv})", "('cwin', {})").get()));
    EXPECT_FALSE(readJavaScriptCall(parsed("(ss)", "('1', '/')").get()));
    EXPECT_FALSE(readJavaScriptCall(nullptr));
}

// Nothing is converted between types: an integer 1 is no flag, and a string that looks like a path
// is no path.
TEST(ScriptingCalls, APropertyValueOfAnotherTypeIsNone) {
    EXPECT_EQ(readScriptText(parsed("s", "'https://a.test/'").get()), "https://a.test/");
    EXPECT_FALSE(readScriptText(parsed("o", "'/x'").get()));
    EXPECT_EQ(readScriptPath(parsed("o", "'/x'").get()), "/x");
    EXPECT_FALSE(readScriptPath(parsed("s", "'/x'").get()));
    EXPECT_EQ(readScriptFlag(parsed("b", "true").get()), true);
    EXPECT_FALSE(readScriptFlag(parsed("i", "1").get()));
    // The second number is negative to show that the sign survives; doubles are refused, even
    // whole ones.
    auto bounds = readScriptBounds(parsed("(iiii)", "(1, -2, 300, 400)").get());
    ASSERT_TRUE(bounds);
    EXPECT_EQ(*bounds, (std::array<std::int32_t, 4>{1, -2, 300, 400}));
    EXPECT_FALSE(readScriptBounds(parsed("(dddd)", "(1.0, 2.0, 3.0, 4.0)").get()));
}

}  // namespace
}  // namespace mirl
