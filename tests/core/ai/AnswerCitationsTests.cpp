#include <gtest/gtest.h>

#include "core/ai/AnswerCitations.h"

using namespace mirl;

namespace {

TabChatContext pageNamed(const char* title) {
    TabChatContext context;
    context.id = *Uuid::fromString("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    context.title = title;
    return context;
}

}  // namespace

TEST(PageContextCitations, MarkersBecomeLinksToTheContextAtTheirScalarOffsets) {
    const auto page = pageNamed("a story");
    struct Case {
        const char* name;
        const char* text;
        const char* label;
        bool numbered;
        std::vector<std::pair<int, int>> ranges;
    };
    const Case cases[] = {
        {"page twice", "a [page] and b [page]", "page", true, {{2, 8}, {15, 21}}},
        {"[1] with the flag", "says [1].", "page", true, {{5, 8}}},
        {"[1] without it", "says [1].", "tab1", false, {}},
        {"a bracketed 2 never", "says [2].", "page", true, {}},
        {"capital letter", "a [Page]", "page", true, {}},
        {"spaces inside", "a [ page ]", "page", true, {}},
        {"no closing bracket", "a [page", "page", true, {}},
        {"a tab's word", "see [tab2] not [tab1]", "tab2", false, {{4, 10}}},
        {"metacharacters taken literally", "x [a.b] [axb]", "a.b", false, {{2, 7}}},
        {"an emoji of two scalars moves the offsets by two",
         "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD [page]",
         "page",
         true,
         {{3, 9}}},
        {"no markers", "plain text", "page", true, {}},
    };
    for (const auto& c : cases) {
        auto found = pageCitations(c.text, page, c.label, c.numbered);
        ASSERT_EQ(found.size(), c.ranges.size()) << c.name;
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].start, c.ranges[i].first) << c.name;
            EXPECT_EQ(found[i].end, c.ranges[i].second) << c.name;
            EXPECT_EQ(found[i].url, "mirl://chat-context/6F9619FF-8B86-D011-B42D-00C04FC964FF") << c.name;
            EXPECT_EQ(found[i].title, "a story") << c.name;
            EXPECT_EQ(found[i].pageContextID, page.id) << c.name;
        }
    }
}
