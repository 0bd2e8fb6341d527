/*
 * Checks the work behind history suggestions: preparing visits into searchable rows, matching a
 * query against them, scoring the matches, and carrying a prepared snapshot forward as history
 * changes. Small tables fix the exact scores and fields. The random tests compare each fast path
 * with a slow, plainly written equivalent: parsing the whole address, a standard map, a matching
 * ladder without shortcuts, or a preparation from scratch. The random generators have fixed seeds.
 * History runs newest first in the tests of changes, and those tests depend on that order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <unordered_map>

#include "core/addresses/AddressRules.h"
#include "core/base/UnicodeText.h"
#include "core/base/Url.h"
#include "core/omnibar/HistorySuggestionWork.h"
#include "core/omnibar/PreparedRecords.h"

namespace mirl {
namespace {

using LocalPageSearch::Query;

// The id is left to Visit's own default. Later checks need these ids to differ, for example where
// five visits must give five entries in byID.
Visit visit(const std::string& title, const std::string& address, Date date = Date{0}) {
    Visit v;
    v.title = title;
    v.address = address;
    v.date = date;
    return v;
}

// Whether a page's summary is that of its whole search texts (the host is often skipped as part
// of the address).
bool summarisesItsTexts(const PreparedPage& page) {
    // Recomputes the mask from the full texts, so that a shortcut taken while building it shows up
    // as a difference.
    const auto whole = LocalPageSearch::byteMask(page.search().texts());
    const auto& mask = page.search().mask;
    // Equality is required in both directions, for the single bytes and for each entry of the pair
    // table: a mask that says too much fails just as one that says too little.
    return mask.bytes == whole.bytes && std::equal(std::begin(mask.pairs), std::end(mask.pairs), whole.pairs);
}

TEST(PreparedHistoryVisit, Fields) {
    PreparedHistoryVisit row(visit("Ünïcode Títle", "https://WWW.Example.com:8080/Path?q=1"));
    EXPECT_EQ(row.page->title(), "ünïcode títle");
    EXPECT_EQ(row.page->host(), "www.example.com");  // "www." goes before lower-casing only
    EXPECT_EQ(row.page->catalogHost(), std::nullopt);  // a port
    EXPECT_EQ(PreparedHistoryVisit(visit("", "http://www.News.org/")).page->catalogHost(), "news.org");
    EXPECT_EQ(PreparedHistoryVisit(visit("", "https://u:p@news.org/")).page->catalogHost(), std::nullopt);
    EXPECT_EQ(PreparedHistoryVisit(visit("", "ftp://news.org/")).page->catalogHost(), std::nullopt);
    // The path and query decide this, not the host: the same site's front page is not a saved
    // search.
    EXPECT_TRUE(PreparedHistoryVisit(visit("", "https://www.google.com/search?q=rust")).page->savedSearch());
    EXPECT_FALSE(PreparedHistoryVisit(visit("", "https://www.google.com/")).page->savedSearch());
    // The label is the address bar's display address without query, for every kind of address.
    for (const char* address :
         {"https://example.com/a?b#c", "http://www.Example.com:8080/", "https://example.com/",
          "mirl://history", "ftp://x.org/a?b", "not an address"}) {
        // The expected label is computed by the address bar's own function, so the two stay equal
        // even for text that is no proper address.
        EXPECT_EQ(PreparedHistoryVisit(visit("", address)).page->label(),
                  displayAddressWithoutQuery(Url::parse(address)))
            << address;
    }
}

// Preparation splits plain addresses itself and folds title and address apart; on random
// titles and addresses it must give what parsing the address and folding the joined text give.
TEST(PreparedHistoryVisit, PreparationEqualsParsingOnRandomInput) {
    // Valid and broken pieces are mixed on purpose. Plain addresses can take the quick split,
    // while spaces, unknown schemes and bad separators have to end with the same answer as the
    // parser. In several of these lists a common value is repeated so that it is picked more
    // often, and enough ordinary addresses come up.
    const std::vector<std::string> schemes = {"http", "https", "HTTPS", "Http", "ftp", "mirl", "", "ht tp", "1x"};
    const std::vector<std::string> separators = {"://", "://", "://", ":", "//", ":/"};
    const std::vector<std::string> users = {"", "", "", "u@", "u:p@", ":@", "a@b@"};
    const std::vector<std::string> hosts = {
        "example.com", "www.Example.COM", "WWW.www.x.org", "google.com", "www.google.com", "GOOGLE.com",
        "1.2.3.4",     "[::1]",           "bücher.de",     "a_b.c~",     "-",              "",
        "x..y",        "www.",            "news.www.org",  "a%41.org",   "a!b.org",        "ex ample.com"};
    const std::vector<std::string> ports = {"", "", "", ":", ":80", ":0080", ":65535", ":65536", ":123456", ":x"};
    const std::vector<std::string> paths = {"",     "/",     "/search", "/a/b", "/%41", "/%zz", "/a b",
                                            "/ü",   "/a|b",  "//x",     "/a:b", "/(x)", "/%",   "/a%4"};
    const std::vector<std::string> queries = {"",         "",     "?",       "?q=rust",  "?q=a+b&x=1", "?q=%E2%82%AC",
                                              "?q=",      "?q=1&q=2", "?a?b", "?q=%20", "?x=[1]"};
    const std::vector<std::string> fragments = {"", "", "#", "#f", "#a#b", "#x?y", "#%41"};
    // Characters whose lower case or composed form needs care: a capital sigma lowers differently
    // at the end of a word, "İ" can lower to two code points, and an accent may join the letter
    // before it. "\xff" is not valid UTF-8 and must survive all the forms.
    const std::vector<std::string> titleParts = {"Café", "Cafe\u0301", "ΣΑΣ", "İstanbul", "東京", "straße", "ǅ",
                                                 "\xff", "Plain", " ", "\u0345x", "Ὀδυσσεύς", "ﬁle", "NEWS"};
    std::mt19937 random(18);
    auto pick = [&](const std::vector<std::string>& list) { return list[random() % list.size()]; };
    for (int i = 0; i < 3000; ++i) {
        // Joined without any check, so one piece can change the meaning of the next: "//x" as a
        // path after an empty host, or "a@b@" in front of the host.
        std::string address = pick(schemes) + pick(separators) + pick(users) + pick(hosts) + pick(ports) +
                              pick(paths) + pick(queries) + pick(fragments);
        std::string title;
        // Up to three parts, with a space after about half of them. Where it is missing, a part
        // can affect the case or composition of its neighbour.
        for (int w = random() % 4; w > 0; --w) title += pick(titleParts) + (random() % 2 ? " " : "");

        // From here the expected values are worked out the slow way, from the parsed address,
        // before the row is prepared.
        auto url = Url::parse(address);
        std::string host;
        std::optional<std::string> catalogHost;
        if (url && url->host()) {
            host = *url->host();
            for (auto at = host.find("www."); at != std::string::npos; at = host.find("www.", at)) host.erase(at, 4);
            host = lowercased(host);
            std::string scheme = url->scheme() ? lowercased(*url->scheme()) : "";
            // This host is given only for plain web addresses; a user name or a port leaves it
            // empty.
            if ((scheme == "http" || scheme == "https") && !url->hasUserInfo() && !url->port()) {
                std::string lowered = lowercased(*url->host());
                if (lowered.starts_with("www.")) lowered.erase(0, 4);
                if (!lowered.empty()) catalogHost = lowered;
            }
        }
        std::string decoded = address;
        // If decoding gives nothing, the address is used as written; a bad escape must not remove
        // the page from the corpus.
        if (address.find('%') != std::string::npos)
            if (auto text = percentDecoded(address)) decoded = *text;

        PreparedHistoryVisit row(visit(title, address));
        const PreparedPage& page = *row.page;
        SCOPED_TRACE(title + " | " + address);
        EXPECT_EQ(page.host(), host);
        EXPECT_EQ(page.catalogHost(), catalogHost);
        EXPECT_EQ(page.label(), displayAddressWithoutQuery(url));
        EXPECT_EQ(page.savedSearch(), googleSearchQuery(url).has_value());
        // Built from the whole lowered texts, as the reference for a page that may have put its
        // document together from pieces.
        const auto document = LocalPageSearch::Document::fromParts(lowercased(title), lowercased(address),
                                                                   host, title, address);
        EXPECT_EQ(page.document(), LocalPageSearch::DocumentView(document));
        // Folding is applied to title and address joined by a space. Folding them apart has to
        // give this same text, with nothing changed where they meet.
        EXPECT_EQ(page.document().corpus, folded(title + " " + decoded));
        // Lowering comes before composing in all three search texts, and the expected values keep
        // that order.
        EXPECT_EQ(page.search().title(), composed(lowercased(title)));
        EXPECT_EQ(page.search().address(), composed(lowercased(address)));
        EXPECT_EQ(page.search().host(), composed(host));
        EXPECT_TRUE(summarisesItsTexts(page));
    }
}

// Results pages are told from a plain address's query read in place; each must be told as
// parsing the address tells it.
TEST(PreparedHistoryVisit, ResultsPagesAsParsingTellsThem) {
    // The list circles the edges of a results page: "q" inside the fragment, a second "?", a name
    // written as "%71", a blank or repeated "q", explicit ports, a different case in the path. An
    // example: in "?q=a#b?q=c" the query ends at "#", so "q" occurs once and the page still
    // counts.
    for (const char* address :
         {"https://www.google.com/search?q=rust", "HTTPS://www.google.com/search?q=rust",
          "Http://GOOGLE.com/search?q=a+b", "https://google.com/search?q=", "https://google.com/search?q=+",
          "https://google.com/search?q=%20", "https://google.com/search?q=%E2%82%AC",
          "https://google.com/search?q=%FF", "https://google.com/search?q=a&q=b", "https://google.com/search?%71=a",
          "https://google.com/search?x=1&q=a#frag", "https://google.com/search?q#x", "https://google.com/search?a?q=b",
          "https://google.com/search?q=a#b?q=c", "https://google.com/search#?q=a", "https://google.com:443/search?q=a",
          "http://google.com:80/search?q=a", "https://google.com:8080/search?q=a", "https://google.com/Search?q=a",
          "https://google.com/search/?q=a", "https://google.de/search?q=a", "ftp://google.com/search?q=a",
          "https://u@google.com/search?q=a", "https://www.google.com/search?q=caf%C3%A9&hl=fr"}) {
        // googleSearchQuery is the authority here. A change to what it accepts has to be followed
        // by the quick check, or this comparison fails.
        EXPECT_EQ(PreparedHistoryVisit(visit("", address)).page->savedSearch(),
                  googleSearchQuery(Url::parse(address)).has_value())
            << address;
    }
}

// The counts live in an open-addressed table of their own; on random addresses, with many
// growths and texts that differ in one byte, it must count what a plain map counts.
TEST(AddressVisitCounts, CountsWhatAMapCountsOnRandomInput) {
    std::mt19937 random(11);
    // Starts with no room, with very little, and with more than the run can fill: the first three
    // kinds of address below give at most 500 + 20 + 40 = 560 different texts.
    for (std::size_t reserved : {0, 5, 3000}) {
        AddressVisitCounts counts;
        counts.reserve(reserved);
        std::unordered_map<std::string, std::int64_t> expected;
        std::vector<std::size_t> entries;
        std::vector<std::string> added;
        for (int i = 0; i < 4000; ++i) {
            std::string address;
            // Long shared beginnings and runs that differ only in length make lookups compare
            // nearly equal texts. The last kind repeats an earlier address, so counts climb well
            // above one.
            switch (random() % 4) {
                case 0: address = "https://a.org/" + std::to_string(random() % 500); break;
                case 1: address = std::string(random() % 20, 'x'); break;  // the empty text too
                case 2: address = "https://b.org/long/path/" + std::string(random() % 40, 'p') + "?q"; break;
                default: address = added.empty() ? "" : added[random() % added.size()]; break;
            }
            // The value returned by add is kept for the whole run and used only at the end, after
            // the table has grown. It must therefore still lead to the same address once entries
            // have moved.
            entries.push_back(counts.add(address));
            added.push_back(address);
            expected[address] += 1;
        }
        ASSERT_EQ(counts.size(), expected.size());
        for (const auto& [address, count] : expected) ASSERT_EQ(counts.find(address), count) << address;
        // Each value from add, even an address's very first, must report the final total and not
        // the count at the time it was handed out.
        for (std::size_t i = 0; i < added.size(); ++i)
            ASSERT_EQ(counts.countOf(entries[i]), expected[added[i]]) << added[i];
        // One past the numbers used, which end at 499: an address that shares all but its last
        // bytes with counted ones must still be reported as absent. The run of "x" below is
        // likewise longer than the 19 that can be added.
        EXPECT_EQ(counts.find("https://a.org/500"), std::nullopt);
        EXPECT_EQ(counts.find("xxxxxxxxxxxxxxxxxxxxx"), std::nullopt);
    }
    // A table that was never filled must answer a lookup, even for the empty text, instead of
    // finding an unused slot that looks equal.
    EXPECT_EQ(AddressVisitCounts().find(""), std::nullopt);
    EXPECT_TRUE(AddressVisitCounts().empty());
}

// Title forms are worked out word by word and remembered; on titles full of characters whose
// case, composition or folding reads a neighbour, each form must equal that of the whole title.
TEST(TitleForms, EqualTheFormsOfTheWholeTitleOnRandomInput) {
    const std::vector<std::string> parts = {
        "ΣΑΣ",  "Σ",      "σ",        "Σ.",     "'Σ",     "AΣ",     "İ",          "\u212A",
        "ǅ",    "\u0301", "e\u0301",  "\u0345", "\u1100", "\u1161", "\u11A8",     "가",
        "\xff", "\xc3",   "\xe2\x82", "Café",   "ﬁ",      "ß",      "Ὀδυσσεύς",   "東京",
        "NEWS", "a",      ".",        "'",      "\u00AD", "\u0307", "\U0001F600", "Ǆ"};
    const std::vector<std::string> separators = {"", " ", " ", "  ", ".", "-"};
    std::mt19937 random(7);
    auto pick = [&](const std::vector<std::string>& list) { return list[random() % list.size()]; };
    // One object serves all 5000 titles, so later titles are largely put together from remembered
    // words. A form remembered with the wrong neighbour would surface in a later round.
    TitleForms forms;
    for (int i = 0; i < 5000; ++i) {
        std::string title = random() % 4 ? "" : " ";
        for (int w = random() % 6; w > 0; --w) title += pick(parts) + pick(separators);
        // The reference is read completely before the object is used again for the page below, so
        // the checks do not depend on how long it stays valid.
        const TitleForms::Forms& result = forms.of(title);
        ASSERT_EQ(result.lower, lowercased(title)) << title;
        ASSERT_EQ(result.composedLower, composed(lowercased(title))) << title;
        ASSERT_EQ(result.folded, folded(title)) << title;

        // A page prepared with remembered forms is the page prepared alone.
        PreparedPage alone(title, "https://x.org/" + title);
        // The title is also placed in the address, so both texts pass through the remembered forms
        // in a single preparation.
        PreparedPage remembered(title, "https://x.org/" + title, &forms);
        ASSERT_EQ(remembered.document(), alone.document()) << title;
        ASSERT_EQ(remembered.search().texts(), alone.search().texts()) << title;
    }
}

// Addresses are worked out in pieces at each "/", and their escapes decoded for the corpus; on
// the same neighbour-reading characters, each form must equal that of the whole address.
TEST(TitleForms, EqualTheFormsOfTheWholeAddressOnRandomInput) {
    // The escapes hide the same kinds of characters: "%CE%A3" is a capital sigma and "%CC%81" a
    // combining accent, so decoding can create neighbours that the written text does not have.
    // "%2F" decodes to a slash that was no piece boundary, "%zz" and a lone "%" are no escapes,
    // and "%FF" decodes to a byte that is not UTF-8.
    const std::vector<std::string> parts = {
        "ΣΑΣ",    "Σ",      "σ",      "Σ.",     "AΣ",       "İ",      "K",   "ǅ",      "́",
        "é", "ͅ", "ᄀ", "ᅡ", "가",       "ÿ",   "Ã",     "Café",   "ﬁ",
        "ß",      "東京",   "NEWS",   "a",      "%C3%A9",   "%CE%A3", "%CC%81",   "%2F",    "%zz",
        "%FF",    "%",      "%41",    "?q=Σ",   "­",   "😀"};
    const std::vector<std::string> separators = {"", "/", "/", "//", " ", "-"};
    std::mt19937 random(17);
    auto pick = [&](const std::vector<std::string>& list) { return list[random() % list.size()]; };
    // Kept through all the rounds, as in the title test, so that remembered pieces get reused in
    // other addresses.
    TitleForms forms;
    for (int i = 0; i < 5000; ++i) {
        std::string path = random() % 4 ? "" : "/";
        for (int w = random() % 6; w > 0; --w) path += pick(parts) + pick(separators);
        // These forms are of the text as written, with its escapes untouched. Decoding matters
        // only for the page's corpus, which is checked further down.
        const TitleForms::Forms& result = forms.ofAddress(path);
        ASSERT_EQ(result.lower, lowercased(path)) << path;
        ASSERT_EQ(result.composedLower, composed(lowercased(path))) << path;
        ASSERT_EQ(result.folded, folded(path)) << path;

        // The same path is tried in three settings: after a plain host and slash, directly after a
        // port with a capital scheme and a host in another script, and with nothing in front. In
        // the last two the path may begin without a "/", so the first piece can run on from the
        // host or start the text.
        for (const std::string& address : {"https://x.org/" + path, "HTTPS://Bücher.de:8080" + path, path}) {
            // A title is there about half the time, since the corpus joins title and address and
            // the empty title still leaves the space between them.
            const std::string title = random() % 2 ? "Σ title" : "";
            PreparedPage alone(title, address);
            PreparedPage remembered(title, address, &forms);
            ASSERT_EQ(remembered.document(), alone.document()) << address;
            ASSERT_EQ(remembered.search().texts(), alone.search().texts()) << address;
            ASSERT_TRUE(summarisesItsTexts(remembered)) << address;
            // Compared with the slow way as well, because the two pages could agree with each
            // other and both be wrong.
            ASSERT_EQ(remembered.document().corpus, folded(title + " " + percentDecoded(address).value_or(address)))
                << address;
        }
    }
}

TEST(PreparedHistoryVisit, MatchLadder) {
    struct Case {
        const char* query;
        const char* title;
        const char* address;
        std::optional<double> expected;
    };
    // The first rung that fits decides. "exam" begins both title and host, and the host's 120 wins
    // over the title's 100. "rust org" occurs nowhere as a phrase, but "rust" is in the title and
    // "org" in the address, which gives 65. "zebra org" has one word without any match, and that
    // rejects the page. An empty query fits every page with 0.
    const Case cases[] = {
        {"", "x", "https://x.org/", 0.0},
        {"exam", "exam notes", "https://www.example.com/", 120.0},  // host prefix wins over title
        {"https://ex", "t", "https://example.com/", 120.0},
        {"rust", "Rust book", "https://x.org/", 100.0},
        {"ample", "t", "https://www.example.com/", 95.0},
        {"book", "Rust book", "https://x.org/", 85.0},
        {"path", "t", "https://x.org/path", 75.0},
        {"www", "t", "https://www.example.com/", 75.0},           // host has no "www.", the address decides
        {"café", "Cafe\u0301 Central", "https://x.org/", 100.0},  // NFC on both sides
        {"rust org", "Rust book", "https://x.org/", 65.0},
        {"recipe org", "Cookbook", "https://x.org/", 24.0},  // a variant occurs: term scoring
        {"zebra org", "Rust book", "https://x.org/", std::nullopt},
        {"?!", "Rust book", "https://x.org/", std::nullopt},  // no term groups
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PreparedHistoryVisit(visit(c.title, c.address)).match(Query(c.query)), c.expected)
            << c.query;
    }
}

// The ladder written plainly, without summaries, heads or shared searches: what the fast
// matching must give.
std::optional<double> plainLadder(const PreparedPage& page, const Query& query) {
    // The literal is compared as it is with the page's texts, which are already lowered and
    // composed, so no conversion happens in this function.
    std::string_view literal = query.literal;
    auto title = page.search().title(), address = page.search().address(), host = page.search().host();
    // The empty part is excluded because find would report it at position 0 and every text would
    // seem to contain it.
    auto contains = [](std::string_view text, std::string_view part) {
        return !part.empty() && text.find(part) != std::string_view::npos;
    };
    // Must stay first: every text starts with the empty text, so without this line an empty query
    // would score 120.
    if (literal.empty()) return 0.0;
    if (host.starts_with(literal) || address.starts_with(literal)) return 120.0;
    if (title.starts_with(literal)) return 100.0;
    if (contains(host, literal)) return 95.0;
    if (contains(title, literal)) return 85.0;
    if (contains(address, literal)) return 75.0;
    // A query of punctuation alone, such as "?!", has no groups. The loop below would then find
    // nothing missing and award 65.
    if (query.patterns.empty()) return std::nullopt;
    auto occurs = [&](const std::string& form) { return contains(title, form) || contains(address, form); };
    bool allWritten = true;
    // The first form of a group is taken as the word as it was written; the others are variants,
    // which count only in the weaker step after this one.
    for (const auto& group : query.patterns) allWritten = allWritten && occurs(group.front());
    if (allWritten) return 65.0;
    // Each group needs at least one form somewhere in title or address. One group without any
    // rejects the page, whatever the others found.
    for (const auto& group : query.patterns) {
        bool found = false;
        for (const auto& form : group) found = found || occurs(form);
        if (!found) return std::nullopt;
    }
    return query.score(page.document());
}

TEST(PreparedHistoryVisit, MatchEqualsThePlainLadderOnRandomInput) {
    // Many words are beginnings or parts of others ("w", "ww", "www", "ho", "how"), and hosts such
    // as "wwwrite.com" contain them. One query can thus meet several rungs at once, where a
    // shortcut is most likely to choose the wrong one.
    const std::vector<std::string> words = {"how", "to",   "write", "parser", "docs", "recipe", "cooking", "café",
                                            "w",   "ww",   "www",   "org",    "a",    "ho",     "e\u0301", "东京"};
    const std::vector<std::string> hosts = {"www.how.org", "docs.org", "wwwrite.com", "a.to", "recipes.org"};
    std::mt19937 random(11);
    auto pick = [&](const std::vector<std::string>& list) { return list[random() % list.size()]; };
    std::vector<PreparedHistoryVisit> rows;
    for (int i = 0; i < 300; ++i) {
        std::string title;
        for (int w = random() % 5; w > 0; --w) title += pick(words) + (random() % 3 ? " " : "");
        rows.emplace_back(visit(title, "https://" + pick(hosts) + "/" + pick(words) + "/" + pick(words)));
    }
    for (int q = 0; q < 300; ++q) {
        std::string text;
        // Up to three words. With none the query is empty, so that rung is tried too; without a
        // space two words merge into one literal.
        for (int w = random() % 4; w > 0; --w) text += pick(words) + (random() % 2 ? " " : "");
        Query query(text);
        // 300 queries over 300 rows give 90,000 comparisons, each of which must agree on the score
        // and also on whether there is a match at all.
        for (const auto& row : rows)
            ASSERT_EQ(row.match(query), plainLadder(*row.page, query)) << text << " | " << row.visit.title;
    }
}

TEST(HistorySuggestionWork, PreparationCountsAndReuses) {
    std::vector<Visit> visits = {
        visit("A", "https://a.org/"),      visit("A", "https://a.org/"),   visit("B", "https://www.b.org/"),
        visit("C", "https://b.org:8080/"), visit("D", "https://u@d.org/"),
    };
    CancellationToken token;
    auto first = HistorySuggestionWork::prepare(visits, nullptr, token);
    ASSERT_EQ(first.rows.size(), 5u);
    EXPECT_EQ(first.rowsPrepared, 4);  // the repeated page is prepared once
    // Compares the pointers and not the contents: rows with equal title and address share one
    // page, while each row keeps its own visit, as the id below shows.
    EXPECT_EQ(first.rows[1].page, first.rows[0].page);
    EXPECT_EQ(first.rows[1].visit.id, visits[1].id);
    EXPECT_EQ(first.addressVisits.find("https://a.org/"), 2);
    EXPECT_EQ(first.hostVisits.at("a.org"), 2);
    EXPECT_EQ(first.hostVisits.at("b.org"), 1);  // the port and the user add nothing
    EXPECT_FALSE(first.hostVisits.contains("d.org"));
    EXPECT_EQ(first.byID.size(), 5u);

    // A new visit at the end: every earlier row is reused; a changed title is prepared again.
    visits.push_back(visit("E", "https://e.org/"));
    visits[2].title = "B renamed";
    visits[3].date = Date{99};
    // Two pages are prepared: the new visit and the renamed one. The changed date needs no work,
    // since a page is made from title and address alone.
    auto second = HistorySuggestionWork::prepare(visits, &first, token);
    EXPECT_EQ(second.rowsPrepared, 2);
    EXPECT_EQ(second.rows[3].page, first.rows[3].page);
    // Reusing the page must not bring back the old visit; the row carries the current date.
    EXPECT_EQ(second.rows[3].visit.date, Date{99});

    CancellationToken cancelled;
    cancelled.cancel();
    auto none = HistorySuggestionWork::prepare(visits, nullptr, cancelled);
    // A cancelled run gives no rows at all instead of a part of them, so a caller cannot mistake
    // half a history for the whole.
    EXPECT_TRUE(none.rows.empty());
}

TEST(HistorySuggestionWork, MatchScores) {
    Date now{1'000'000};
    // Each case is prepared alone and with nothing to reuse, so the address count is one and the
    // frequency bonus is 5 throughout.
    auto rows = [&](std::vector<Visit> visits) {
        CancellationToken token;
        return HistorySuggestionWork::prepare(visits, nullptr, token);
    };
    CancellationToken token;
    struct Case {
        Visit visit;
        bool emptyText;
        const char* query;
        double expected;
    };
    // A score is match + base + frequency + recency. The base is 35 for empty text and 20
    // otherwise. Recency is 12 less the age in days and never below 0: 36 hours are 1.5 days, so
    // 10.5, and two days ahead gives 14. The last case is 30 days old, so it has no recency and
    // loses 15 for being a results page, which leaves 130.
    const Case cases[] = {
        // match 0 + base 35 + frequency 5 (one visit) + recency 12 (now)
        {visit("x", "https://x.org/", now), true, "", 52},
        // match 120 + 20 + 5 + 10.5 (36 hours)
        {visit("x", "https://x.org/", now.addingSeconds(-36 * 3600)), false, "x.org", 155.5},
        // exactly 12 days: no recency
        {visit("x", "https://x.org/", now.addingSeconds(-12 * 86400)), false, "x.org", 145},
        // two days ahead: 14
        {visit("x", "https://x.org/", now.addingSeconds(2 * 86400)), false, "x.org", 159},
        // a results page: less 15
        {visit("x", "https://www.google.com/search?q=x", now.addingSeconds(-30 * 86400)), false, "google",
         120 + 20 + 5 - 15},
    };
    for (const auto& c : cases) {
        auto prepared = rows({c.visit});
        auto matches = HistorySuggestionWork::match(prepared.rows, prepared.addressVisits, Query(c.query),
                                                    c.emptyText, now, 128, token);
        ASSERT_EQ(matches.size(), 1u) << c.visit.address;
        // Compared with a small tolerance, because the age in days is computed in floating point.
        EXPECT_NEAR(matches[0].score, c.expected, 1e-9) << c.visit.address;
    }
    // Fifteen visits of one address earn the full frequency bonus of 20.
    EXPECT_DOUBLE_EQ(HistorySuggestionWork::frequencyBonus(15), 20);
    // Each step of 5 takes about twice the visits: one gives 5, three give 10, seven give 15.
    // These values fit 5 times the base-2 logarithm of the count plus one, for example 5 × log2(8)
    // = 15.
    EXPECT_DOUBLE_EQ(HistorySuggestionWork::frequencyBonus(3), 10);
    EXPECT_DOUBLE_EQ(HistorySuggestionWork::frequencyBonus(7), 15);
}

TEST(HistorySuggestionWork, KeepsTheBestUpToTheLimit) {
    Date now{1'000'000};
    std::vector<Visit> visits;
    // There are 50 different ages with 6 visits each. The limit of 128 is 21 × 6 + 2, so just two
    // of the six equally scored visits of the 22nd age are kept, and the tie rule has to choose
    // them.
    for (int i = 0; i < 300; ++i) {
        // Scores repeat every 50 visits, so the cut falls between equal scores.
        visits.push_back(
            visit("page", "https://x.org/" + std::to_string(i), now.addingSeconds(-(i % 50) * 3600.0)));
    }
    CancellationToken token;
    auto prepared = HistorySuggestionWork::prepare(visits, nullptr, token);
    auto matches = HistorySuggestionWork::match(prepared.rows, prepared.addressVisits, Query("page"), false,
                                                now, 128, token);
    ASSERT_EQ(matches.size(), 128u);

    std::vector<std::pair<double, std::string>> all;
    for (const auto& row : prepared.rows) {
        // Written out without the limit: 20 is the base for typed text and 5 the bonus for a
        // single visit, since every address here is different. The title begins with the query, so
        // match gives 100, and the newest visits reach 100 + 20 + 5 + 12 = 137.
        all.push_back(
            {*row.match(Query("page")) + 20 + 5 + HistorySuggestionWork::recencyBonus(row.visit.date, now),
             row.visit.id.toString()});
    }
    // Equal scores are ordered by the id's text. Without that second key the cut between equals
    // would depend on the order of work and the list could change from one run to the next.
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    for (std::size_t i = 0; i < matches.size(); ++i) {
        EXPECT_EQ(matches[i].visit.id.toString(), all[i].second) << i;
        EXPECT_DOUBLE_EQ(matches[i].score, all[i].first);
    }
    EXPECT_TRUE(HistorySuggestionWork::match(prepared.rows, prepared.addressVisits, Query("page"), false, now,
                                             0, token)
                    .empty());
    // Cancelling gives an empty list even though matches exist, so an unfinished ranking is never
    // shown as a result.
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_TRUE(HistorySuggestionWork::match(prepared.rows, prepared.addressVisits, Query("page"), false, now,
                                             128, cancelled)
                    .empty());
}

TEST(HistorySuggestionWork, ChangesAtTheEndsAreFoundAndOthersAreNot) {
    std::vector<Visit> before = {visit("A", "https://a.org/"), visit("B", "https://b.org/"),
                                 visit("C", "https://c.org/")};
    CancellationToken token;
    auto prepared = HistorySuggestionWork::prepare(before, nullptr, token);
    Visit fresh = visit("N", "https://n.org/");
    // A copy, so it keeps the id of the newest visit. That is what makes it a change to a known
    // visit and not a new one.
    Visit retitled = before[0];
    retitled.title = "A again";

    struct Case {
        const char* name;
        std::vector<Visit> now;
        std::optional<HistoryChange> expected;
    };
    // A change holds the visits added at the front, the number dropped at the old end, and the
    // altered visits with their positions. With "n.org" added and "c.org" gone it is one addition
    // and one drop. A gap in the middle or a visit at the old end does not fit this form and gives
    // nothing, so a full preparation is needed. An unchanged history gives an empty change, which
    // is not the same as no answer.
    const Case cases[] = {
        {"unchanged", before, HistoryChange{}},
        {"one new visit", {fresh, before[0], before[1], before[2]}, HistoryChange{{fresh}, 0, {}}},
        {"one new visit, the oldest gone", {fresh, before[0], before[1]}, HistoryChange{{fresh}, 1, {}}},
        {"the newest retitled", {retitled, before[1], before[2]}, HistoryChange{{}, 0, {{0, retitled}}}},
        {"a visit gone from the middle", {before[0], before[2]}, std::nullopt},
        {"a visit added at the end", {before[0], before[1], before[2], fresh}, std::nullopt},
        {"another history", {fresh}, std::nullopt},
        {"no history", {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HistorySuggestionWork::changeSince(prepared.rows, c.now), c.expected) << c.name;
    // Without earlier rows there is nothing to compare with, so the answer is again "prepare
    // everything" and not a change that adds all visits.
    EXPECT_EQ(HistorySuggestionWork::changeSince(PreparedHistoryRows(), before), std::nullopt);
}

// Browsing for a while, a visit at a time with the oldest dropped past a limit and now and then
// a retitle: every extended snapshot matches, counts and indexes as a fresh preparation of the
// same history does, and prepares only what changed.
TEST(HistorySuggestionWork, ExtendingIsPreparingAfresh) {
    std::mt19937 random(7);
    const std::vector<std::string> hosts = {"a.org", "www.b.org", "c.org", "news.d.org", "e.org:8080"};
    const std::vector<std::string> words = {"rust", "news", "recipe", "café", "guide", "Maps"};
    auto pick = [&](const auto& list) { return list[random() % list.size()]; };
    // Few hosts and words are used, so the same address returns often and its count has to rise
    // and fall. Dates are random and do not follow the order of the history.
    auto browse = [&] {
        return visit(pick(words) + " " + pick(words), "https://" + pick(hosts) + "/" + pick(words),
                     Date{static_cast<double>(random() % 1000)});
    };
    std::vector<Visit> history;
    for (int i = 0; i < 40; ++i) history.push_back(browse());
    CancellationToken token;
    auto snapshot = HistorySuggestionWork::prepare(history, nullptr, token);
    // The history starts at 40 visits, so the first steps only grow it; after that each step also
    // drops as many visits as were added.
    constexpr std::size_t limit = 60;
    const std::vector<Query> queries = {Query(""), Query("rust"), Query("a.org"), Query("news guide"),
                                        Query("cafe")};
    for (int step = 0; step < 200; ++step) {
        // One to three visits at once, so the change is not always a single row. They go in at the
        // front, where the newest belong, and the resize below then takes the oldest from the end.
        std::size_t added = 1 + random() % 3;
        for (std::size_t i = 0; i < added; ++i) history.insert(history.begin(), browse());
        if (history.size() > limit) history.resize(limit);
        // Touches one of the first four visits, which may be one added in this very step. It then
        // belongs to the added visits and not to the changed ones.
        if (step % 7 == 0) history[random() % 4].title = pick(words);
        auto change = HistorySuggestionWork::changeSince(snapshot.rows, history);
        ASSERT_TRUE(change) << step;
        // Taken from the change itself, so it is right whichever list the retitled visit landed
        // in. It has to be read now, because the change is moved from in the next step.
        std::int64_t expectedPrepared =
            static_cast<std::int64_t>(change->added.size() + change->changed.size());
        snapshot = HistorySuggestionWork::extend(snapshot, std::move(*change));
        EXPECT_EQ(snapshot.rowsPrepared, expectedPrepared) << step;

        auto fresh = HistorySuggestionWork::prepare(history, nullptr, token);
        ASSERT_EQ(snapshot.rows.size(), history.size()) << step;
        std::size_t position = 0;
        for (const auto& row : snapshot.rows) {
            EXPECT_EQ(row.visit, history[position]) << step;
            // Walking the rows and indexing them must reach the same object, not merely an equal
            // one, wherever the row is stored.
            EXPECT_EQ(&snapshot.rows[position], &row) << step;
            ++position;
        }
        EXPECT_EQ(snapshot.hostVisits, fresh.hostVisits) << step;
        // Equal sizes show that an address is forgotten when its last visit drops out. The loop
        // below asks only for addresses still in the history and would not notice one left behind
        // with a count of zero.
        EXPECT_EQ(snapshot.addressVisits.size(), fresh.addressVisits.size()) << step;
        for (const auto& visit : history)
            EXPECT_EQ(snapshot.addressVisits.find(visit.address), fresh.addressVisits.find(visit.address));
        // The whole lists are compared, scores and order included, for empty, single-word and
        // two-word queries. The empty query is passed with the flag for empty text, as that
        // changes the base score.
        for (const auto& query : queries) {
            EXPECT_EQ(HistorySuggestionWork::match(snapshot.rows, snapshot.addressVisits, query,
                                                   query.text.empty(), Date{1000}, 128, token),
                      HistorySuggestionWork::match(fresh.rows, fresh.addressVisits, query, query.text.empty(),
                                                   Date{1000}, 128, token))
                << step << " " << query.text;
        }
        // A full preparation can still reuse the rows of an extended snapshot.
        if (step % 50 == 49) {
            // Rows that came from many extensions are as reusable as those of one full
            // preparation, so nothing is prepared again for an unchanged history.
            auto again = HistorySuggestionWork::prepare(history, &snapshot, token);
            EXPECT_EQ(again.rowsPrepared, 0) << step;
        }
    }
    // Rows are kept in blocks, and the 200 extensions must not let their number grow without
    // bound.
    EXPECT_LE(snapshot.rows.blockCount(), 64u);
}

}  // namespace
}  // namespace mirl
