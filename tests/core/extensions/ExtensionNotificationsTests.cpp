#include <gtest/gtest.h>

#include "ExtensionTestFiles.h"
#include "core/extensions/ExtensionNotifications.h"

namespace mirl {
namespace {

using namespace test;

TEST(ExtensionNotifications, NoticesAreMadeFromTheirOptions) {
    struct Case {
        const char* options;
        bool creating;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"type": "basic", "iconUrl": "i.png", "title": "T", "message": "M"})", true, "T|M||sound"},
        {R"({"type": "basic", "iconUrl": "i.png", "title": "T", "message": "M", "contextMessage": "C",
             "silent": true})",
         true, "T|M|C|silent"},
        {R"({"type": "list", "iconUrl": "i.png", "title": "T", "message": "M",
             "items": [{"title": "a", "message": "1"}, {"title": "b", "message": "2"}]})",
         true, "T|M|a: 1\nb: 2|sound"},
        {R"({"type": "basic", "title": "T", "message": "M"})", true,
         "Some of the required properties are missing: type, iconUrl, title and message."},
        {R"({"iconUrl": "i.png", "title": "T", "message": "M"})", true,
         "Some of the required properties are missing: type, iconUrl, title and message."},
        {R"({"type": "fancy", "iconUrl": "i.png", "title": "T", "message": "M"})", true,
         "Invalid value for type."},
        {R"({"type": "list", "iconUrl": "i.png", "title": "T", "message": "M", "items": [{"title": "a"}]})",
         true, "Invalid value for items."},
        {"null", true, "Invalid value for notification options."},
        // An update changes what it names and keeps the rest.
        {R"({"message": "new"})", false, "old title|new|old context|sound"},
        {"{}", false, "old title|old message|old context|sound"},
    };
    const ExtensionNotice previous{"old title", "old message", "old context", false};
    for (const auto& c : cases) {
        std::string got;
        try {
            auto notice = noticeFromOptions(parseJson(c.options), c.creating,
                                            c.creating ? ExtensionNotice{} : previous);
            got = notice.title + "|" + notice.message + "|" + notice.context + "|" +
                  (notice.silent ? "silent" : "sound");
        } catch (const std::exception& error) {
            got = error.what();
        }
        EXPECT_EQ(got, c.expected) << c.options;
    }
}

TEST(ExtensionNotifications, IdentifiersNameTheProfileTheExtensionAndItsId) {
    Uuid profile = Uuid::make(), record = Uuid::make();
    const std::string ids[] = {"plain", "", "with.dots.and spaces", "extension." + profile.toString()};
    for (const auto& id : ids) {
        auto identifier = extensionNotificationIdentifier(profile, record, id);
        auto target = extensionNotificationTarget(identifier);
        ASSERT_TRUE(target) << identifier;
        EXPECT_EQ(target->profileID, profile);
        EXPECT_EQ(target->recordID, record);
        EXPECT_EQ(target->id, id);
    }
    const std::string others[] = {
        "web.tab.page", "extension.", "extension." + profile.toString() + ".x",
        "extension.not-a-uuid-not-a-uuid-not-a-uuid-xxxx.not-a-uuid-not-a-uuid-not-a-uuid-xxxx.i"};
    for (const auto& identifier : others) EXPECT_FALSE(extensionNotificationTarget(identifier)) << identifier;
}

}  // namespace
}  // namespace mirl
