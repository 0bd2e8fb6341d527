/*
 * Turns the extraction script's answer into an article, draws it as a self-contained HTML
 * document, and rules on navigations inside that document. readerDocumentFrom checks the answer's
 * shape and size once; html() then relies on it and inserts the body as it stands, while escaping
 * the title and the site name. The navigation decision starts as a refusal and takes its first
 * argument from a check such as isReaderCurrent.
 */
#include "core/web/ReaderDocument.h"

#include "core/base/Resources.h"
#include "core/base/Text.h"
#include "core/base/UnicodeText.h"

namespace mirl {

namespace {

// The extraction script's own bounds; an answer beyond them did not come from it.
constexpr std::size_t largestBody = 600'000;
// Counted in characters, while the body's bound is in bytes.
constexpr std::size_t smallestText = 120;

const std::string& stylesheet() {
    // Read once and kept. A missing resource gives an empty stylesheet, so the article still
    // shows, unstyled.
    static const std::string text = [] {
        std::string css = resourceBytes("reader/reader-document.css").value_or("");
        while (!css.empty() && css.back() == '\n') css.pop_back();
        return css;
    }();
    return text;
}

bool sameOptional(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a == b; }

}  // namespace

// Works byte by byte, which keeps UTF-8 intact: the escaped characters are ASCII, and no byte of a
// multi-byte character equals one of them.
std::string escapedHTML(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string readerSiteName(std::string_view declared) {
    // Tabs and line breaks are blanks here; any other control character refuses the name.
    std::string name;
    for (const auto& word : whitespaceSeparatedWords(declared)) name += (name.empty() ? "" : " ") + word;
    // Tested after the words are joined, since by then tabs and line breaks have become single
    // blanks and don't count against the name.
    if (containsControlOrBidiCharacter(name)) return "";
    // Cut at a blank, the name ends with the word before it.
    return std::string(trimmedWhitespaceAndNewlines(characterPrefix(name, 100)));
}

std::string ReaderDocument::site() const {
    return siteName.empty() ? originalURL.host().value_or("") : siteName;
}

// The policy stands ahead of the style and the body because a policy in a meta element governs
// only what comes after it.
std::string ReaderDocument::html(bool dark) const {
    std::string title = escapedHTML(this->title);
    std::string host = escapedHTML(site());
    std::string out = "<!doctype html><html data-theme=\"";
    out += dark ? "dark" : "light";
    out += "\"><head><meta charset=\"utf-8\">\n<meta http-equiv=\"Content-Security-Policy\" content=\"";
    out += readerContentSecurityPolicy;
    out += "\">\n<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>";
    out += title;
    out += "</title>\n<style>\n";
    out += stylesheet();
    out += "\n</style></head><body><main><header><small>";
    out += host;
    out += "</small><h1>";
    out += title;
    out += "</h1></header><article>";
    // The one page-supplied part that isn't escaped; the policy above limits what its markup can
    // load or run.
    out += body;
    out += "</article></main></body></html>";
    return out;
}

std::optional<ReaderDocument> readerDocumentFrom(const JsonValue& answer, const Url& originalURL,
                                                 const std::string& tabTitle) {
    if (!answer.isObject()) return std::nullopt;
    // Every member a string, or no article at all.
    for (const auto& member : answer.asObject())
        if (!member.second.isString()) return std::nullopt;
    const std::string* text = stringMember(answer, "text");
    const std::string* body = stringMember(answer, "body");
    if (!text || !body) return std::nullopt;
    // A body of exactly 600,000 bytes and a text of exactly 120 characters still pass.
    if (body->size() > largestBody || characterCount(*text) < smallestText || !isValidUtf8(*body))
        return std::nullopt;
    const std::string* title = stringMember(answer, "title");
    ReaderDocument document;
    document.id = Uuid::make();
    document.originalURL = originalURL;
    document.title = title && !title->empty() ? *title : tabTitle;
    document.text = *text;
    document.body = *body;
    if (const std::string* siteName = stringMember(answer, "siteName"))
        document.siteName = readerSiteName(*siteName);
    return document;
}

// A tab without a document ID, or a window without a selected tab, is not current, because an
// empty optional never equals an ID.
bool isReaderCurrent(const ReaderCurrency& c) {
    return c.tabExists && c.windowExists && c.tabNavigationID == c.viewNavigationID &&
           c.tabDocumentID == c.viewDocumentID && c.selectedTabID == c.tabID &&
           c.selectedProfileID == c.tabProfileID;
}

ReaderNavigationDecision decideReaderNavigation(bool current, bool initializing,
                                                const NavigationAction& action, const Url& originalURL) {
    ReaderNavigationDecision decision;
    if (!current) return decision;
    // Lets the view load its own HTML; once initializing is over, a navigation of this type is
    // cancelled like the rest.
    if (initializing && action.type == NavigationType::other) {
        decision.policy = NavigationPolicy::allow;
        return decision;
    }
    if (action.type != NavigationType::linkActivated || !action.address) return decision;
    auto url = Url::parse(*action.address);
    if (!url) return decision;
    // A link to a place within the article resolves against the page's own address, so it differs
    // from it by the fragment alone. The prefix keeps other fragments of the same page out of this
    // case; they open in the window instead.
    if (url->fragment() && url->fragment()->starts_with("mirl-reader-") &&
        sameOptional(url->scheme(), originalURL.scheme()) && sameOptional(url->host(), originalURL.host()) &&
        url->port() == originalURL.port() && url->path() == originalURL.path() &&
        sameOptional(url->query(), originalURL.query())) {
        decision.policy = NavigationPolicy::allow;
        return decision;
    }
    // The policy stays cancel here: the reading view keeps its article and the window opens the
    // address. Other schemes, and addresses with user information, open nowhere.
    if ((url->scheme() == "http" || url->scheme() == "https") && !url->hasUserInfo()) {
        decision.open = url->absoluteString();
        decision.newTab = action.target == NavigationTarget::newWindow;
    }
    return decision;
}

}  // namespace mirl
