/*
 * Feeds small pieces of HTML to iconLinks and compares the addresses it returns, as text and in
 * order, with a hand-written list. One table drives the whole test: each row carries its own
 * markup, and scan supplies the page address that relative links resolve against. The rows fix
 * both which tags count as icon links and the limits past which a tag is ignored.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/UrlValue.h"
#include "core/sites/IconLinkScan.h"

namespace mirl {
namespace {

std::vector<std::string> scan(const std::string& html, const char* base = "https://site.test/dir/page") {
    std::vector<std::string> out;
    for (const auto& url : iconLinks(html, *Url::parse(base))) out.push_back(url.absoluteString());
    return out;
}

TEST(IconLinkScan, FindsIconLinksAsTheTwoPatternsMatchThem) {
    std::string styleSheets;
    // Style sheets use up the allowance of link tags too. With all 64 in front, the icon is the
    // 65th tag and is lost; cutting the text at its second "<link" leaves 63, so the icon is the
    // 64th and is found.
    for (int i = 0; i < 64; ++i) styleSheets += "<link rel=stylesheet href=/s" + std::to_string(i) + ".css>";
    // The href stands before the 4,100 spaces, so the empty result shows that an overlong tag is
    // dropped whole, not shortened and then read.
    std::string longTag = "<link rel=icon href=/long.png " + std::string(4100, ' ') + ">";
    using List = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string html;
        List links;
    };
    const Case cases[] = {
        {"quoted, relative",
         R"(<link rel="icon" href="/a.png"><link rel='apple-touch-icon' href='b.png'>)",
         {"https://site.test/a.png", "https://site.test/dir/b.png"}},
        {"capitals and unquoted values", "<LINK REL=ICON HREF=/a.png>", {"https://site.test/a.png"}},
        {"an ampersand reference",
         R"(<link rel="icon" href="/i.png?a=1&amp;b=2">)",
         {"https://site.test/i.png?a=1&b=2"}},
        {"relation words",
         R"(<link rel="shortcut icon" href="/1"><link rel="apple-touch-icon-precomposed" href="/2">)"
         R"(<link rel="mask-icon" href="/3"><link rel="fluid-icon" href="/4">)",
         {"https://site.test/1", "https://site.test/2"}},
        {"64 style sheets first", styleSheets + R"(<link rel="icon" href="/late.png">)", {}},
        {"63 style sheets first",
         styleSheets.substr(styleSheets.find("<link", 1)) + "<link rel=icon href=/ok.png>",
         {"https://site.test/ok.png"}},
        {"a tag over 4,096 characters", longTag, {}},
        {"inside comments and scripts too",
         R"(<!-- <link rel=icon href=/c.png> --><script>"<link rel=icon href=/s.png>"</script>)",
         {"https://site.test/c.png", "https://site.test/s.png"}},
        {"a base element is not read",
         R"(<base href="https://cdn.test/"><link rel=icon href=x.png>)",
         {"https://site.test/dir/x.png"}},
        {"the second href wins",
         R"(<link rel=icon href=/first.png href=/second.png>)",
         {"https://site.test/second.png"}},
        {"no href, an empty href", R"(<link rel=icon><link rel=icon href="">)", {}},
        {"an absolute address and a data address",
         R"(<link rel=icon href="https://cdn.test/i.ico"><link rel=icon href="data:image/png;base64,AAAA">)",
         {"https://cdn.test/i.ico", "data:image/png;base64,AAAA"}},
        {"an href that is no URL", R"(<link rel=icon href="/a b.png">)", {}},
        {"duplicates stay",
         "<link rel=icon href=/d.png><link rel=icon href=/d.png>",
         {"https://site.test/d.png", "https://site.test/d.png"}},
        {"not a link tag", "<linked rel=icon href=/x.png><meta rel=icon href=/y.png>", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(scan(c.html), c.links) << c.name;
}

}  // namespace
}  // namespace mirl
