#include <gtest/gtest.h>

#include "core/base/AtomicFile.h"
#include "core/library/HTMLText.h"

using namespace mirl;

TEST(HTMLText, DecodesCharacterReferences) {
    struct Case {
        const char* text;
        const char* decoded;
    };
    const Case cases[] = {
        {"caf&#233;", "café"},
        {"caf&#xe9;", "café"},
        {"caf&#xE9;", "café"},
        {"&#X41;", "&#X41;"},  // upper-case X is no reference
        {"&#xD800;", "&#xD800;"},
        {"&#x110000;", "&#x110000;"},
        {"&#4294967296;", "&#4294967296;"},  // past 32 bits
        {"&#x;", "&#x;"},
        {"&#38;amp;", "&"},
        {"&amp;amp;", "&amp;"},
        {"&amp;lt;", "&lt;"},
        {"&#38;lt;", "<"},
        {"a&nbsp;b", "a b"},
        {"&quot;q&quot; &apos;s&apos; &lt;t&gt;", "\"q\" 's' <t>"},
        {"&eacute;&copy;", "&eacute;&copy;"},
        {"&#128512; &#x1F600;", "\U0001F600 \U0001F600"},
        {"&#0000065;&#65", "A&#65"},
        {"&&#38;#65;", "&&#65;"},
        {"", ""},
        // Control characters never come out of a reference.
        {"a&#0;b", "a\uFFFDb"},
        {"a&#x1b;b&#127;c&#x85;d", "a\uFFFDb\uFFFDc\uFFFDd"},
        {"line&#10;break&#13;&#9;tab&#12;", "line break  tab "},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeHTMLEntities(c.text), c.decoded) << c.text;
}

TEST(HTMLText, StripsTags) {
    EXPECT_EQ(strippingTags("<b>bold</b> and <img src=\"x.png\">"), "bold and ");
    EXPECT_EQ(strippingTags("a <> b"), "a <> b");
    EXPECT_EQ(strippingTags("a < b"), "a < b");
    EXPECT_EQ(strippingTags("<<b>x"), "x");
}

namespace {

std::vector<Favorite> favorites(const std::string& html) { return favoritesFromHTML(html); }

}  // namespace

TEST(HTMLText, AnchorsBecomeFavoritesOnlyForWebAddresses) {
    struct Case {
        const char* html;
        const char* address;  // nullptr: skipped
        const char* title;
    };
    const Case cases[] = {
        {R"(<a href="https://example.com/">Example</a>)", "https://example.com/", "Example"},
        {R"(<A HREF='http://example.com/x'>X</A>)", "http://example.com/x", "X"},
        {R"(<a class="c" href = "https://example.com/?a=1&amp;b=2" target=_blank>  T  </a>)",
         "https://example.com/?a=1&b=2", "T"},
        {R"(<a href="https://example.com/"><img src="i.png"></a>)", "https://example.com/", "example.com"},
        {R"(<a href="https://example.com/">  </a>)", "https://example.com/", "example.com"},
        {R"x(<a href="javascript:void(0)">js</a>)x", nullptr, nullptr},
        {R"(<a href="ftp://example.com/">ftp</a>)", nullptr, nullptr},
        {R"(<a href="/relative">rel</a>)", nullptr, nullptr},
        {R"(<a href="https://user:pw@example.com/">creds</a>)", nullptr, nullptr},
        {R"(<a href="https://user@example.com/">user</a>)", nullptr, nullptr},
        {R"(<a href="HTTPS://example.com/">upper</a>)", nullptr, nullptr},
        {R"(<a href="https:///nohost">none</a>)", nullptr, nullptr},
        {R"(<a href="">empty</a>)", nullptr, nullptr},
        {R"(<abbr href="https://example.com/">abbr</abbr>)", nullptr, nullptr},
        {R"(<a data-href="x" href="https://example.com/">d</a>)", "https://example.com/", "d"},
        {R"(<a xhref="https://example.com/">x</a>)", nullptr, nullptr},
        {R"(<a href="https://a.example/" href="https://b.example/">two</a>)", "https://b.example/", "two"},
        {R"(<a href="https://example.com/">open)", nullptr, nullptr},
        {R"(<a href="https://example.com/">x</A>)", "https://example.com/", "x"},
        // Addresses as people and pages write them are kept in the browser's form.
        {R"(<a href="https://de.wikipedia.org/wiki/Köln">Köln</a>)", "https://de.wikipedia.org/wiki/K%C3%B6ln",
         "Köln"},
        {R"(<a href="https://bücher.de/">  </a>)", "https://xn--bcher-kva.de/", "xn--bcher-kva.de"},
        {R"(<a href="https://example.com/?a[]=1&amp;b=|">x</a>)", "https://example.com/?a%5B%5D=1&b=%7C",
         "x"},
    };
    for (const auto& c : cases) {
        auto found = favorites(c.html);
        if (!c.address) {
            EXPECT_TRUE(found.empty()) << c.html;
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << c.html;
        EXPECT_EQ(found[0].address, c.address) << c.html;
        EXPECT_EQ(found[0].title, c.title) << c.html;
        EXPECT_FALSE(found[0].folderID);
        EXPECT_FALSE(found[0].split);
    }
}

TEST(HTMLText, LongLinkTextsAreCutTo500Characters) {
    std::string text;
    for (int i = 0; i < 600; ++i) text += "é";
    auto found = favorites("<a href=\"https://example.com/\">" + text + "</a>");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].title, text.substr(0, 1000));  // 500 two-byte characters

    // A cut never splits a character from its combining mark.
    std::string combined = std::string(499, 'a') + "e\u0301tail";
    found = favorites("<a href=\"https://example.com/\">" + combined + "</a>");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].title, std::string(499, 'a') + "e\u0301");
}

TEST(HTMLText, ReadsABookmarkExport) {
    auto html = readFile(MIRL_TESTS_DIR "/core/library/fixtures/bookmarks.html");
    auto found = favoritesFromHTML(html);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& f : found) got.emplace_back(f.address, f.title);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"https://www.example.com/", "Example Domain"},
        {"https://news.example.org/search?q=a&page=2", "Tom & Jerry's \"News\""},
        {"http://blog.example.com/post/1", "A post\n            spanning lines"},
        {"https://images.example.com/gallery", "images.example.com"},
        {"https://example.com/?a=1&b=2", "caf&eacute; été"},
        {"https://ctrl.example.com/", "bell\uFFFDhere tab\uFFFD"},
    };
    EXPECT_EQ(got, expected);
    EXPECT_NE(found[0].id, found[1].id);
}

TEST(HTMLText, TheAnchorScanIsBounded) {
    std::string anchors;
    for (int i = 0; i < 25000; ++i)
        anchors += "<a href=\"https://example.com/" + std::to_string(i) + "\">" + "x</a>\n";
    auto scan = findAnchors(anchors);
    EXPECT_EQ(scan.matches.size(), 20000u);
    EXPECT_FALSE(scan.complete);
    EXPECT_EQ(favoritesFromHTML(anchors).size(), 20000u);
    // Past the limit the bookmarks are counted, those that qualify only.
    std::size_t leftOut = 0;
    EXPECT_EQ(favoritesFromHTML(anchors + "<a href='ftp://x.example/'>x</a><a href='https://y.example/'>y</a>",
                                &leftOut)
                  .size(),
              20000u);
    EXPECT_EQ(leftOut, 5001u);
    EXPECT_TRUE(findAnchors("<a href='https://x.example/'>x</a>").complete);
    EXPECT_TRUE(findAnchors("<a href='https://x.example/'>x</a><a href='y'>").complete);

    // A text made to force endless retries ends the scan early and cleanly instead of taking
    // quadratic time: one long tag full of "<a" starts.
    std::string hostile;
    for (int i = 0; i < 200000; ++i) hostile += "<a href ";
    hostile += "></a>";
    auto stopped = findAnchors(hostile);
    EXPECT_TRUE(stopped.matches.empty());
    EXPECT_FALSE(stopped.complete);
}
