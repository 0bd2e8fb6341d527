#include <gtest/gtest.h>

#include "core/model/SearchRedirect.h"
#include "UrlText.h"

namespace mirl {
namespace {

using Provider = SearchRedirect::Provider;

SearchRedirect custom(std::string customTemplate) {
    SearchRedirect redirect;
    redirect.provider = Provider::custom;
    redirect.customTemplate = std::move(customTemplate);
    return redirect;
}

using test::urlText;

TEST(SearchRedirect, DefaultRecordSearchesPerplexity) {
    SearchRedirect redirect;
    EXPECT_TRUE(redirect.enabled);
    EXPECT_EQ(redirect.shortcut, SearchRedirect::Shortcut::commandReturn);
    EXPECT_EQ(urlText(redirect.searchURL("why")), "https://www.perplexity.ai/search?s=o&q=why");
    redirect.enabled = false;  // only the submission looks at enabled
    EXPECT_EQ(urlText(redirect.searchURL("why")), "https://www.perplexity.ai/search?s=o&q=why");
}

TEST(SearchRedirect, EachProviderHasATitleAndATemplateOrNone) {
    struct Case {
        Provider provider;
        const char* title;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {Provider::automatic, "automatic", std::nullopt},
        {Provider::perplexity, "Perplexity", "https://www.perplexity.ai/search?s=o&q=a%20b%2Bc"},
        {Provider::chatgpt, "ChatGPT", std::nullopt},
        {Provider::claude, "Claude", std::nullopt},
        {Provider::appleIntelligence, "Apple Intelligence", std::nullopt},
        {Provider::duckduckgo, "DuckDuckGo", "https://duckduckgo.com/?q=a%20b%2Bc"},
        {Provider::google, "Google", "https://www.google.com/search?q=a%20b%2Bc"},
        {Provider::googleAIOverview, "Google AI Overview", "https://www.google.com/search?q=a%20b%2Bc"},
        {Provider::bing, "Bing", "https://www.bing.com/search?q=a%20b%2Bc"},
        {Provider::ecosia, "Ecosia", "https://www.ecosia.org/search?q=a%20b%2Bc"},
        {Provider::yahoo, "Yahoo", "https://search.yahoo.com/search?p=a%20b%2Bc"},
        {Provider::startpage, "Startpage", "https://www.startpage.com/sp/search?query=a%20b%2Bc"},
        {Provider::kagi, "Kagi", "https://kagi.com/search?q=a%20b%2Bc"},
        {Provider::wikipedia, "Wikipedia", "https://en.wikipedia.org/w/index.php?search=a%20b%2Bc"},
        {Provider::custom, "custom\u2026", "https://www.google.com/search?q=a%20b%2Bc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.provider));
        SearchRedirect redirect;
        redirect.provider = c.provider;
        EXPECT_STREQ(title(c.provider), c.title);
        EXPECT_EQ(urlText(redirect.searchURL(" a b+c ")), c.url);
        EXPECT_FALSE(redirect.searchURL("   "));
    }
}

TEST(SearchRedirect, AcceptsOrRefusesCustomTemplates) {
    struct Case {
        const char* customTemplate;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {"https://find.example/s?q={query}", "https://find.example/s?q=cats"},
        {"  https://find.example/path/s?q={query}\n", "https://find.example/path/s?q=cats"},
        {"https://find\\.example\\.org/?q={query}", "https://find.example.org/?q=cats"},
        {"https://find.example/{query}", "https://find.example/cats"},
        {"https://find.example/#q={query}", "https://find.example/#q=cats"},  // the host does not change
        // Written in Unicode or with characters that get encoded: the query still lands in place.
        {"https://bücher.de/suche?q={query}&sprache=ä", "https://xn--bcher-kva.de/suche?q=cats&sprache=%C3%A4"},
        {"https://find.example/a|b/?q={query}&x[]=1", "https://find.example/a%7Cb/?q=cats&x%5B%5D=1"},
        {"https://find.example/s?q=", std::nullopt},
        {"https://find.example/s?q={query}&r={query}", std::nullopt},
        {"https://{query}.example/", std::nullopt},
        {"https://find{query}.example/", std::nullopt},
        {"https://{query}@find.example/", std::nullopt},
        {"{query}://find.example/", std::nullopt},
        {"http://find.example/s?q={query}", std::nullopt},
        {"HTTPS://find.example/s?q={query}", std::nullopt},
        {"https://user@find.example/s?q={query}", std::nullopt},
        {"https://user:pw@find.example/s?q={query}", std::nullopt},
        {"https://find.example:{query}/", std::nullopt},
        {"https:///s?q={query}", std::nullopt},
        {"javascript:alert({query})", std::nullopt},
        {"https://find example/s?q={query}", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto redirect = custom(c.customTemplate);
        EXPECT_EQ(urlText(redirect.searchURL("cats")), c.url) << c.customTemplate;
        EXPECT_EQ(SearchRedirect::isValidCustomTemplate(redirect), c.url.has_value()) << c.customTemplate;
    }
}

TEST(SearchRedirect, AIProvidersAndBuiltInServicesAreAlwaysValid) {
    SearchRedirect chatgpt;
    chatgpt.provider = Provider::chatgpt;
    chatgpt.customTemplate = "";
    EXPECT_TRUE(SearchRedirect::isValidCustomTemplate(chatgpt));
    SearchRedirect bing;
    bing.provider = Provider::bing;
    bing.customTemplate = "garbage";
    EXPECT_TRUE(SearchRedirect::isValidCustomTemplate(bing));
    EXPECT_FALSE(SearchRedirect::isValidCustomTemplate(custom("")));
}

TEST(SearchRedirect, SubmissionIgnoresBlankTextAndReportsAnUnusableTemplate) {
    EXPECT_FALSE(custom("").submissionURL("  \n"));
    EXPECT_EQ(urlText(custom("https://find.example/?q={query}").submissionURL("cats")),
              "https://find.example/?q=cats");
    try {
        custom("http://find.example/?q={query}").submissionURL("cats");
        FAIL() << "an http template gave a URL";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "use an HTTPS search URL with one {query} placeholder");
    }
    EXPECT_EQ(SearchRedirect::customTemplateHint,
              "use an https url with one {query} placeholder in its path or query");
}

TEST(SearchRedirect, OffersFourteenProvidersWithoutGoogleAIOverview) {
    const auto& choices = searchRedirectProviderChoices();
    EXPECT_EQ(choices.size(), 14u);
    EXPECT_EQ(choices.front(), Provider::automatic);
    EXPECT_EQ(choices.back(), Provider::custom);
    EXPECT_EQ(std::count(choices.begin(), choices.end(), Provider::googleAIOverview), 0);
}

}  // namespace
}  // namespace mirl
