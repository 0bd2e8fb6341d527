/*
 * Turns a chat question into a web query and shapes what the web gives back; the functions share
 * no state beyond constant tables built on first use. searchQuery relies on isAboutMirl to choose
 * between the plain question, the question with its predecessor in front, and a query held to the
 * browser's own sites. On the way back, webSearchResults checks and cuts raw rows, and
 * usableSearchResults limits hosts and throws when nothing is left. excerpt condenses a text
 * around the question's words. webCitations resolves markers by position, so it needs the sources
 * in the order the answer numbered them.
 */
#include "core/ai/WebSearchService.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <regex>
#include <set>

#include "core/ai/ChatProviders.h"
#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/network/PublicPageFetch.h"
#include "core/ui/AboutLinks.h"

namespace mirl {

namespace {

// The word boundaries keep "item" or "there" from counting as a pronoun. Case is ignored here
// because searchQuery passes the question as typed.
const std::regex& pronounPattern() {
    static const std::regex pattern(R"(\b(it|its|that|they|their|them|he|his|she|her)\b)", std::regex::icase);
    return pattern;
}

// Trailing slashes go so that the result also matches inside a question that names the address
// without one: a path of "/a/b/" after the host becomes "/a/b".
std::string siteHostAndPath(const Url& url) {
    std::string path = url.path();
    while (!path.empty() && path.back() == '/') path.pop_back();
    return url.host().value_or("") + path;
}

// The last `count` characters of a text.
std::string lastCharactersOf(std::string_view text, std::size_t count) {
    std::size_t length = characterCount(text);
    return length <= count ? std::string(text) : dropCharacters(text, length - count);
}

// The site filters stand in one parenthesis joined by OR, so a page on any one of the three places
// satisfies the query.
std::string browserQuery(std::string_view question) {
    return std::string("mirl macOS browser ") + aboutDesignerName + " " + std::string(question) +
           " (site:" + aboutSiteURL().host().value_or("") +
           " OR site:" + developerSiteURL().host().value_or("") +
           " OR site:" + siteHostAndPath(sourceRepositoryURL()) + ")";
}

}  // namespace

bool isAboutMirl(std::string_view question) {
    // The patterns below are written in lower case and match without regard to case only because
    // the text is lowercased first.
    std::string text = lowercased(question);
    // Naming the site's host, the repository or the designer settles the matter at once, even
    // beside a word such as "meaning" that would rule the question out further down.
    for (const std::string& mark : {aboutSiteURL().host().value_or("mirl.quorvel.app"),
                                    siteHostAndPath(sourceRepositoryURL()), lowercased(aboutDesignerName)})
        if (text.find(mark) != std::string::npos) return true;
    static const std::regex product(R"(\bmirl\b)");
    if (!std::regex_search(text, product)) return false;
    // The word's own sense: a Scots word for a speckle or a crumb.
    static const std::regex everyday(
        R"(\b(scots|scottish|speckle|speckled|speckles|crumb|crumbs|crumble|dialect|etymology|meaning|definition|dictionary|pronounce|pronunciation)\b)");
    // This test must come before the browser words: "pronunciation of the mirl app" holds both
    // kinds and counts as the everyday sense.
    if (std::regex_search(text, everyday)) return false;
    static const std::regex browserWords(R"(\b(browser|macos|mac|app|webkit|swiftui)\b)");
    if (std::regex_search(text, browserWords)) return true;
    // With no hint either way, the whole question has to be one of these short forms: "who made
    // mirl?" passes, "mirl recipes" does not. Surrounding whitespace is trimmed because
    // regex_match allows nothing left over.
    static const std::regex bare(
        R"(^(?:mirl[?.!]*|(?:what is|tell me about|who (?:made|created|developed|designed)) mirl[?.!]*)$)");
    return std::regex_match(std::string(trimmedWhitespaceAndNewlines(text)), bare);
}

std::string searchQuery(std::string_view question, const std::vector<std::string>& previousQuestions) {
    std::string trimmed(trimmedWhitespaceAndNewlines(question));
    std::string context;
    // Only the latest earlier question serves as context. A pronoun with no earlier question
    // leaves the context empty, and the question is then treated as standing alone.
    if (std::regex_search(trimmed, pronounPattern()) && !previousQuestions.empty())
        context = previousQuestions.back();
    if (!context.empty()) {
        // A follow-up such as "who designed it?" inherits the subject from the question before it.
        // That question's text is left out here, since browserQuery already names the browser.
        if (isAboutMirl(trimmed) || isAboutMirl(context)) return browserQuery(trimmed);
        return lastCharactersOf(context, 300) + " " + trimmed;
    }
    return isAboutMirl(trimmed) ? browserQuery(trimmed) : trimmed;
}

namespace {

// Words too common to tell one line from another; counted in excerpt, they would lift lines that
// have nothing to do with the question.
const std::set<std::string>& searchStopWords() {
    static const std::set<std::string> words = {"the", "a",    "an",   "is",   "are",  "what", "who",  "how",
                                                "why", "of",   "for",  "to",   "in",   "on",   "and",  "or",
                                                "it",  "this", "that", "with", "site", "com",  "https"};
    return words;
}

}  // namespace

std::string excerpt(std::string_view text, std::string_view question, std::size_t limit) {
    std::set<std::string> terms;
    for (auto& word : splitIntoWords(lowercased(question)))
        if (characterCount(word) >= 3 && !searchStopWords().contains(word)) terms.insert(word);
    std::vector<std::string_view> lines;
    // The bound is inclusive, yet the loop ends: the last line sets end to text.size(), so start
    // becomes one more than that. An empty text yields one blank line, which is dropped.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!trimmedWhitespaceAndNewlines(line).empty()) lines.push_back(line);
        start = end + 1;
    }
    // With three lines or fewer there is nothing to rank after the opening lines, so the text is
    // cut as it stands, blank lines included. Past this point the loop over the first three lines
    // stays in range.
    if (lines.size() < 4) return characterPrefix(text, limit);

    std::vector<std::pair<std::size_t, std::size_t>> ranked;  // score, position
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string lower = lowercased(lines[i]);
        std::size_t score = 0;
        // Each term adds at most one point per line however often it occurs, and it also matches
        // inside longer words: "cat" scores in "category".
        for (const auto& term : terms) score += lower.find(term) != std::string::npos ? 1 : 0;
        ranked.emplace_back(score, i);
    }
    // The sort has to be stable, or lines with equal scores would lose their order in the text.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });

    // Keeps the three opening lines to about half of a small limit: 600 allows 100 characters
    // each, while 1200 and above allow 200.
    std::size_t cap = limit < 1200 ? limit / 6 : 200;
    std::vector<std::string> picked;
    std::vector<bool> taken(lines.size(), false);
    std::size_t used = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        picked.push_back(characterPrefix(lines[i], cap));
        used += characterCount(picked.back()) + 1;
        taken[i] = true;
    }
    // The sizes are unsigned, so a plain subtraction would wrap to a huge budget once the opening
    // lines and their newlines exceed a tiny limit.
    std::size_t budget = limit > used ? limit - used : 0;
    for (const auto& [score, position] : ranked) {
        if (taken[position]) continue;
        if (budget < 1) break;
        picked.push_back(characterPrefix(lines[position], budget));
        taken[position] = true;
        // The extra one pays for the newline that joins this line to the next.
        std::size_t length = characterCount(picked.back()) + 1;
        budget = budget > length ? budget - length : 0;
    }
    std::string joined;
    for (std::size_t i = 0; i < picked.size(); ++i) {
        if (i) joined += '\n';
        joined += picked[i];
    }
    // Matters for tiny limits: at 1 the opening lines are cut to nothing, but their two joining
    // newlines alone are over the limit.
    return characterPrefix(joined, limit);
}

std::vector<ChatGPTCitation> webCitations(std::string_view answer,
                                          const std::vector<WebSearchResult>& sources) {
    std::vector<ChatGPTCitation> out;
    // Bytes and scalars are counted side by side: in "é [2]" the marker starts at byte 3 but at
    // scalar 2, and its cited range is 2 to 5.
    std::int64_t scalars = 0;  // scalars before position i
    for (std::size_t i = 0; i < answer.size();) {
        if (answer[i] == '[') {
            std::size_t digits = i + 1;
            while (digits < answer.size() && isAsciiDigit(answer[digits])) ++digits;
            if (digits > i + 1 && digits < answer.size() && answer[digits] == ']') {
                std::uint64_t number = 0;
                auto parsed = std::from_chars(answer.data() + i + 1, answer.data() + digits, number);
                // A number too large for 64 bits fails to parse, and "[0]" or a number beyond the
                // sources names nothing. Such a marker gets no citation but is still stepped over
                // and counted, so later ranges stay right.
                if (parsed.ec == std::errc() && number >= 1 && number <= sources.size()) {
                    const auto& source = sources[number - 1];
                    std::int64_t length = static_cast<std::int64_t>(digits + 1 - i);  // all ASCII
                    out.push_back({source.url, source.title, scalars, scalars + length, std::nullopt});
                }
                scalars += static_cast<std::int64_t>(digits + 1 - i);
                i = digits + 1;
                continue;
            }
        }
        nextScalar(answer, i);
        ++scalars;
    }
    return out;
}

std::optional<Url> webSearchResultsAddress(SearchEngine engine, std::string_view query) {
    // "q" is encoded like every engine's query (unreserved characters only): a bare "+" would
    // read as a space, turning "c++ tutorial" into "c   tutorial".
    if (engine == SearchEngine::duckduckgo)
        return Url::parse("https://html.duckduckgo.com/html/?q=" + percentEncodeUnreserved(query));
    return searchURL(engine, query, std::nullopt);
}

const std::vector<std::string>& webSearchResultHosts() {
    static const std::vector<std::string> hosts = {"www.google.com", "google.com", "html.duckduckgo.com",
                                                   "www.bing.com", "bing.com"};
    return hosts;
}

namespace {

// An address as a result may carry it: http or https, a host, no user information.
std::optional<Url> publicResultURL(const std::string& text) {
    auto url = Url::parse(text);
    if (!url || (url->scheme() != "https" && url->scheme() != "http")) return std::nullopt;
    if (!url->host() || url->host()->empty() || url->hasUserInfo()) return std::nullopt;
    return url;
}

}  // namespace

std::vector<WebSearchResult> webSearchResults(const std::vector<WebSearchRow>& rows) {
    std::vector<WebSearchResult> out;
    std::set<std::string> seen;
    for (const auto& row : rows) {
        auto url = publicResultURL(row.url);
        if (!url) continue;
        // Compares the parsed address rather than the row's text, so spellings that parse to the
        // same address count once.
        if (!seen.insert(url->absoluteString()).second) continue;
        if (row.title.empty() || row.excerpt.empty()) continue;
        out.push_back({url->absoluteString(), characterPrefix(row.title, 160),
                       characterPrefix(row.excerpt, 1200), false});
        // Counts accepted results, so rejected rows do not use up the eight places.
        if (out.size() == 8) break;
    }
    return out;
}

std::vector<WebSearchResult> usableSearchResults(const std::vector<WebSearchResult>& results) {
    std::vector<WebSearchResult> kept;
    std::set<std::string> seen;
    std::map<std::string, int> perHost;
    for (const auto& result : results) {
        auto url = Url::parse(result.url);
        std::string host = url && url->host() ? asciiLowercased(*url->host()) : std::string();
        bool fresh = seen.insert(result.url).second;
        // A repeated address is skipped before its host is counted and so does not use up one of
        // the host's two places. Addresses without a readable host share one count under the empty
        // name.
        if (!fresh || perHost[host] >= 2) continue;
        ++perHost[host];
        kept.push_back(result);
    }
    // The cut comes before the check for a public address and a snippet, so a result dropped by
    // that check is not replaced by the seventh.
    if (kept.size() > 6) kept.resize(6);
    std::vector<WebSearchResult> usable;
    for (const auto& result : kept)
        if (isPublicWebAddress(Url::parse(result.url)) && !result.excerpt.empty()) usable.push_back(result);
    if (usable.empty()) throw ChatGPTFailure::message(webSearchNoSnippets);
    return usable;
}

}  // namespace mirl
