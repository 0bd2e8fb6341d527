/*
 * Checks the way from filter list text to block rules: lines are parsed into sorted, lower-case
 * domains, exceptions take some of them out, and the rest become JSON rules. A separate check
 * decides from the page's host whether blocking applies at all. The last test sends the bundled
 * domain list back through the same parser, so the parser itself defines what a well-formed
 * bundled file is.
 */
#include <gtest/gtest.h>

#include "core/privacy/ContentRules.h"
#include "core/base/JsonValue.h"
#include "core/base/Resources.h"

#include <algorithm>

using namespace mirl;

TEST(ContentRules, ReadsBlockedDomainsFromAFilterList) {
    struct Case {
        const char* list;
        std::vector<std::string> domains;
    };
    const Case cases[] = {
        {"||ads.example.com^", {"ads.example.com"}},
        {"||ADS.Example.com^", {"ads.example.com"}},
        {"||example.com^$image\n||example.com/path^\n## comment\n! title\n||localhost^\n||a..b.com^\n||x.y^",
         {}},
        {"@@||example.com^\n||example.com^\n||cdn.example.com^\n||badexample.com^", {"badexample.com"}},
        {"@@||a.example.com^\n||example.com^\n||a.example.com^\n||b.a.example.com^", {"example.com"}},
        {"  ||spaced.example.com^\t\r\n\t||tabbed.example.com^  ",
         {"spaced.example.com", "tabbed.example.com"}},
        {"||ads.c.com^\r||ads.b.com^\v||ads.b.com^\f||d.com^\u2028||e.com^\u2029||f.com^\u0085||g.com^",
         {"ads.b.com", "ads.c.com", "d.com", "e.com", "f.com", "g.com"}},
        {"||-x.com^\n||1.2.3.4^\n||ok-1.example.io^\n||x.c0m^\n||x_y.com^\n||^\n@@||^", {"ok-1.example.io"}},
        // Only spaces and tabs are trimmed: a no-break space makes a line of another form.
        {"\u00a0||nbsp.example.com^\n||ok.example.com^\u00a0\n||kept.example.com^", {"kept.example.com"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseFilterListDomains(c.list), c.domains) << c.list;
}

// The match runs on whole labels, so xa.example.com and brother.org are still outside although
// their last characters equal an exception.
TEST(ContentRules, ExceptionsFreeTheDomainAndItsSubdomainsOnly) {
    const std::set<std::string, std::less<>> exceptions = {"a.example.com", "other.org"};
    EXPECT_FALSE(isOutsideExceptions("a.example.com", exceptions));
    EXPECT_FALSE(isOutsideExceptions("x.a.example.com", exceptions));
    EXPECT_TRUE(isOutsideExceptions("example.com", exceptions));
    EXPECT_TRUE(isOutsideExceptions("xa.example.com", exceptions));
    EXPECT_TRUE(isOutsideExceptions("brother.org", exceptions));
}

TEST(ContentRules, WritesOneBlockRulePerDomain) {
    EXPECT_EQ(makeContentRuleJSON({}), "[]");
    // The exact text matters here, since the parsed checks below cannot see how slashes and
    // backslashes were escaped.
    EXPECT_EQ(
        makeContentRuleJSON({"example.com"}),
        R"([{"trigger":{"url-filter":"^https?:\/\/([^\/]+\\.)?example\\.com[:\/]","resource-type":["image",)"
        R"("style-sheet","script","font","raw","svg-document","media","popup"]},"action":{"type":"block"}}])");
    auto text = makeContentRuleJSON({"example.com", "ads.example.org"});
    JsonValue rules = parseJson(text);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0]["trigger"]["url-filter"], "^https?://([^/]+\\.)?example\\.com[:/]");
    EXPECT_EQ(rules[1]["trigger"]["url-filter"], "^https?://([^/]+\\.)?ads\\.example\\.org[:/]");
    EXPECT_EQ(rules[0]["trigger"]["resource-type"],
              parseJson(R"(["image","style-sheet","script","font","raw","svg-document","media","popup"])"));
    EXPECT_EQ(rules[1]["action"], parseJson(R"({"type":"block"})"));
    EXPECT_EQ(rules[0].size(), 2u);
}

TEST(ContentRules, ThePagesOfAllowedHostsAndOfAProfileWithoutTheBlockerAreLeftAlone) {
    struct Case {
        bool enabled;
        std::optional<std::string> host;
        bool blocks;
    };
    const std::vector<std::string> allowed{"example.com", "a.test"};
    const Case cases[] = {
        {true, "example.com", false},      {true, "a.test", false},
        {true, "www.example.com", true},   {true, "Example.com", true},
        {true, "other.test", true},        {true, std::nullopt, true},
        {false, "other.test", false},      {false, std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(blocksContent(c.enabled, allowed, c.host), c.blocks) << c.enabled << " " << c.host.value_or("none");
}

// The list the build makes from the shipped filter lists: plain domains, sorted, each once, one
// a line with LF endings, so a start reads it as it is.
TEST(ContentRules, TheShippedListHoldsPlainSortedDomains) {
    auto text = resourceBytes("adblock-domains.txt");
    ASSERT_TRUE(text.has_value());
    ASSERT_FALSE(text->empty());
    EXPECT_EQ(text->back(), '\n');
    EXPECT_EQ(text->find('\r'), std::string::npos);
    std::vector<std::string> domains;
    std::string rules;
    // The walk relies on the closing LF: every search then finds an end, and the last step puts
    // start exactly on size().
    for (std::size_t start = 0; start < text->size();) {
        auto end = text->find('\n', start);
        domains.push_back(text->substr(start, end - start));
        rules += "||" + domains.back() + "^\n";
        start = end + 1;
    }
    // A line that is upper-case, out of order, repeated or not a plain domain would come back
    // changed or not at all, and the two lists would differ.
    EXPECT_EQ(parseFilterListDomains(rules), domains);
    EXPECT_TRUE(std::binary_search(domains.begin(), domains.end(), "ad.doubleclick.net"));
}
