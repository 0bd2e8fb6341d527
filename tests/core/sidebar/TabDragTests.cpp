#include <gtest/gtest.h>

#include "core/base/Text.h"
#include "core/base/UrlValue.h"
#include "core/sidebar/TabDrag.h"

namespace mirl {
namespace {

const Uuid windowID = *Uuid::fromString("11111111-2222-3333-4444-555555555555");
const Uuid profileID = *Uuid::fromString("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
const Uuid tabID = *Uuid::fromString("0A0B0C0D-0000-4000-8000-00000000000F");

TEST(TabDragPayload, WrittenAsCompactJsonAndReadInAnyForm) {
    std::string bytes = encodeTabDrag({windowID, profileID, tabID});
    EXPECT_EQ(bytes,
              "{\"window\":\"11111111-2222-3333-4444-555555555555\",\"profile\":\"AAAAAAAA-BBBB-CCCC-DDDD-"
              "EEEEEEEEEEEE\",\"tab\":\"0A0B0C0D-0000-4000-8000-00000000000F\"}");
    EXPECT_EQ(bytes.size(), 143u);
    EXPECT_EQ(decodeTabDrag(bytes), (TabDrag{windowID, profileID, tabID}));
    EXPECT_EQ(
        decodeTabDrag(
            "{\"tab\":\"0a0b0c0d-0000-4000-8000-00000000000f\",\"profile\":"
            "\"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee\",\"window\":\"11111111-2222-3333-4444-555555555555\"}"),
        (TabDrag{windowID, profileID, tabID}));
    for (const char* bad :
         {"", "[]", "{\"window\":1}", "{\"window\":\"x\",\"profile\":\"y\",\"tab\":\"z\"}",
          "{\"profile\":\"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE\",\"tab\":\"0A0B0C0D-0000-4000-8000-"
          "00000000000F\"}",
          "not json"})
        EXPECT_FALSE(decodeTabDrag(bad)) << bad;
}

TEST(TabDragPayload, AtMost1024Bytes) {
    // Valid JSON padded with white space to exactly 1024, then 1025 bytes.
    std::string bytes = encodeTabDrag({windowID, profileID, tabID});
    std::string at1024 = bytes + std::string(1024 - bytes.size(), ' ');
    ASSERT_EQ(at1024.size(), 1024u);
    EXPECT_TRUE(decodeTabDrag(at1024));
    EXPECT_FALSE(decodeTabDrag(at1024 + " "));
}

TabDragFacts acceptedFacts() {
    TabDragFacts facts;
    facts.windowID = windowID;
    facts.selectedProfileID = profileID;
    facts.draggedTabID = tabID;
    facts.sourceIsTabRowOfWindow = true;
    facts.sourceWindowMatches = true;
    facts.destinationWindowMatches = true;
    facts.moveAllowed = true;
    facts.payload = encodeTabDrag({windowID, profileID, tabID});
    facts.sourceTab = TabDragFacts::Tab{tabID, windowID, profileID, false, false, false, true};
    return facts;
}

TEST(TabDragAcceptance, OnlyALiveListedTabOfTheWindowAndItsProfile) {
    EXPECT_EQ(acceptedTabDrag(acceptedFacts()), (TabDrag{windowID, profileID, tabID}));
    const Uuid other = Uuid::make();
    struct Case {
        const char* name;
        std::function<void(TabDragFacts&)> change;
    };
    const Case refused[] = {
        {"another window's payload",
         [&](auto& f) {
             f.payload = encodeTabDrag({other, profileID, tabID});
         }},
        {"a source of another window state", [](auto& f) { f.sourceIsTabRowOfWindow = false; }},
        {"dragged in from another window", [](auto& f) { f.sourceWindowMatches = false; }},
        {"over another window", [](auto& f) { f.destinationWindowMatches = false; }},
        {"the window switched profile", [&](auto& f) { f.selectedProfileID = other; }},
        {"copy only", [](auto& f) { f.moveAllowed = false; }},
        {"no payload", [](auto& f) { f.payload.reset(); }},
        {"oversized payload", [](auto& f) { *f.payload += std::string(1024, ' '); }},
        {"not the recorded dragged tab", [&](auto& f) { f.draggedTabID = other; }},
        {"no dragged tab recorded", [](auto& f) { f.draggedTabID.reset(); }},
        {"the tab was closed", [](auto& f) { f.sourceTab->disposed = true; }},
        {"the source tab is gone", [](auto& f) { f.sourceTab.reset(); }},
        {"the tab moved to another window", [&](auto& f) { f.sourceTab->windowID = other; }},
        {"the tab is not listed", [](auto& f) { f.sourceTab->amongTabs = false; }},
        {"a pinned tab found only among the sidebar's tabs",
         [](auto& f) {
             f.sourceTab->pinned = true;
         }},
        {"the source holds another tab", [&](auto& f) { f.sourceTab->id = other; }},
    };
    for (const auto& c : refused) {
        auto facts = acceptedFacts();
        c.change(facts);
        EXPECT_FALSE(acceptedTabDrag(facts)) << c.name;
    }
    // A pinned tab is listed among the pinned tabs; a tab that is not pinned among either.
    const Case accepted[] = {
        {"a pinned tab among the pinned tabs",
         [](auto& f) {
             f.sourceTab->pinned = true;
             f.sourceTab->amongTabs = false;
             f.sourceTab->amongPins = true;
         }},
        {"a tab among the pinned tabs only",
         [](auto& f) {
             f.sourceTab->amongTabs = false;
             f.sourceTab->amongPins = true;
         }},
    };
    for (const auto& c : accepted) {
        auto facts = acceptedFacts();
        c.change(facts);
        EXPECT_TRUE(acceptedTabDrag(facts)) << c.name;
    }
}

std::vector<std::string> texts(const std::vector<Url>& urls) {
    std::vector<std::string> out;
    for (const auto& url : urls) out.push_back(url.absoluteString());
    return out;
}

TEST(DroppedAddresses, LinesOfPlainText) {
    using List = std::vector<std::string>;
    struct Case {
        std::string text;
        List expected;
    };
    const Case cases[] = {
        {"https://a.example/x\n   http://b.example/  \nftp://c.example/\nplain words",
         {"https://a.example/x", "http://b.example/"}},
        {"https://a.example/x\nhttps://a.example/x\nhttp://b.example/",
         {"https://a.example/x", "http://b.example/"}},
        {"https://a.example/\u0085https://b.example/\u2028https://c.example/\u2029HTTPS://d.example/",
         {"https://a.example/", "https://b.example/", "https://c.example/", "HTTPS://d.example/"}},
        {"https://a.example/\r\nhttps://b.example/\rhttps://c.example/\vhttps://d.example/\fhttps://"
         "e.example/",
         {"https://a.example/", "https://b.example/", "https://c.example/", "https://d.example/",
          "https://e.example/"}},
        {"https://user@a.example/\nhttps://user:secret@b.example/\nhttps://c.example/",
         {"https://c.example/"}},
        {"https:///no-host\nhttp://", {}},
        {"see https://a.example/", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(texts(droppedWebURLs(c.text)), c.expected) << c.text;

    std::string many;
    for (int i = 0; i < 17; ++i) many += "https://site" + std::to_string(i) + ".example/\n";
    EXPECT_EQ(droppedWebURLs(many).size(), 16u);
    EXPECT_TRUE(droppedWebURLs("https://a.example/\n" + std::string(64000, ' ')).empty())
        << "over 64000 bytes";
    EXPECT_EQ(droppedWebURLs("https://a.example/\n" + std::string(64000 - 19, ' ')).size(), 1u);
}

TEST(DroppedAddresses, UriListsAndMozillaUrls) {
    EXPECT_EQ(texts(droppedURIList(
                  "# dragged\r\nhttps://a.example/\r\nfile:///etc/passwd\r\nhttp://b.example/\r\n")),
              (std::vector<std::string>{"https://a.example/", "http://b.example/"}));
    std::string moz;
    for (char c : std::string("https://a.example/p\nA title")) {
        moz += c;
        moz += '\0';
    }
    EXPECT_EQ(texts(droppedMozURL(moz)), (std::vector<std::string>{"https://a.example/p"}));
    EXPECT_TRUE(droppedMozURL("h").empty());
}

}  // namespace
}  // namespace mirl
