/*
 * Pulls icon addresses out of a page's raw HTML with regular expressions. iconLinks walks the link
 * tags and hands a copy of each to iconLink, which collects the tag's attributes, checks its
 * relation and passes the reference on to resolveReference. A tag that gives no address adds
 * nothing and the walk goes on, so a bad tag shortens the result and is not reported.
 */
#include "core/sites/IconLinkScan.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <uriparser/Uri.h>

#include <map>
#include <memory>
#include <string>

#include "core/base/Text.h"
#include "core/base/UrlValue.h"

namespace mirl {

namespace {

// Every link tag found counts, icon or not: after 64 stylesheet links, an icon link in 65th place
// is not seen.
constexpr int largestTagCount = 64;

std::unique_ptr<icu::RegexPattern> compile(const char* pattern, uint32_t flags) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), flags, status));
    if (U_FAILURE(status)) return nullptr;
    return compiled;
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Makes one pass and does not rescan its output, so "&amp;amp;" becomes "&amp;". Near the end
// substr yields fewer than five characters, which simply compare unequal.
std::string replacingAmpersandReferences(std::string_view value) {
    std::string out;
    for (std::size_t at = 0; at < value.size();) {
        if (value.substr(at, 5) == "&amp;") {
            out += '&';
            at += 5;
        } else {
            out += value[at++];
        }
    }
    return out;
}

// Compares whole words, so "shortcut icon" matches and "mask-icon" does not.
bool hasIconRelation(std::string_view rel) {
    for (const auto& word : whitespaceSeparatedWords(asciiLowercased(rel)))
        if (word == "icon" || word == "apple-touch-icon" || word == "apple-touch-icon-precomposed")
            return true;
    return false;
}

std::optional<Url> iconLink(const icu::UnicodeString& tag, const icu::RegexPattern& attributePattern,
                            const Url& baseURL) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(attributePattern.matcher(tag, status));
    if (U_FAILURE(status)) return std::nullopt;
    std::map<std::string, std::string> attributes;
    while (matcher->find(status) && U_SUCCESS(status)) {
        std::string name = asciiLowercased(utf8(matcher->group(1, status)));
        std::string value;
        // Groups 2, 3 and 4 are the double-quoted, single-quoted and bare forms, one of which
        // takes part in a match. ICU reports a start of -1 for a group that took no part, so an
        // empty quoted value still counts as found.
        for (int group = 2; group <= 4; ++group) {
            if (matcher->start(group, status) >= 0) {
                value = utf8(matcher->group(group, status));
                break;
            }
        }
        attributes.insert_or_assign(std::move(name), replacingAmpersandReferences(value));
    }
    auto rel = attributes.find("rel");
    if (rel == attributes.end() || !hasIconRelation(rel->second)) return std::nullopt;
    auto href = attributes.find("href");
    if (href == attributes.end() || href->second.empty()) return std::nullopt;
    return resolveReference(baseURL, href->second);
}

// `parsed` doubles as the mark of ownership: members are freed only if a call filled them.
struct UriHolder {
    UriUriA uri{};
    bool parsed = false;
    ~UriHolder() {
        if (parsed) uriFreeUriMembersA(&uri);
    }
};

}  // namespace

std::vector<Url> iconLinks(std::string_view html, const Url& baseURL) {
    static const auto tagPattern = compile(R"(<link\b[^>]{0,4096}>)", UREGEX_CASE_INSENSITIVE);
    // The pattern itself contains a parenthesis followed by a quote, which would end a plain raw
    // string; hence the `re` delimiter.
    static const auto attributePattern =
        compile(R"re(([a-zA-Z-]+)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re", 0);
    std::vector<Url> links;
    if (!tagPattern || !attributePattern) return links;
    auto text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(html.data(), static_cast<int32_t>(html.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(tagPattern->matcher(text, status));
    if (U_FAILURE(status)) return links;
    for (int examined = 0; examined < largestTagCount && matcher->find(status) && U_SUCCESS(status);
         ++examined) {
        int32_t start = matcher->start(status);
        int32_t end = matcher->end(status);
        if (auto link = iconLink(icu::UnicodeString(text, start, end - start), *attributePattern, baseURL))
            links.push_back(std::move(*link));
    }
    return links;
}

// uriparser's structures point into the text they were parsed from, so baseText and referenceText
// are declared before the holders and outlive them. With a base path of "/a/b/c", the reference
// "../i.png" gives "/a/i.png".
std::optional<Url> resolveReference(const Url& base, std::string_view reference) {
    std::string baseText = base.absoluteString();
    std::string referenceText(reference);
    UriHolder baseUri;
    UriHolder referenceUri;
    UriHolder resolved;
    const char* error = nullptr;
    baseUri.parsed = uriParseSingleUriA(&baseUri.uri, baseText.c_str(), &error) == URI_SUCCESS;
    referenceUri.parsed = uriParseSingleUriA(&referenceUri.uri, referenceText.c_str(), &error) == URI_SUCCESS;
    if (!baseUri.parsed || !referenceUri.parsed) return std::nullopt;
    resolved.parsed = uriAddBaseUriA(&resolved.uri, &referenceUri.uri, &baseUri.uri) == URI_SUCCESS;
    if (!resolved.parsed) return std::nullopt;
    int length = 0;
    if (uriToStringCharsRequiredA(&resolved.uri, &length) != URI_SUCCESS) return std::nullopt;
    // The required length leaves out the terminating zero that uriToStringA writes, hence one more
    // character here, cut off again by the resize.
    std::string out(static_cast<std::size_t>(length) + 1, '\0');
    if (uriToStringA(out.data(), &resolved.uri, length + 1, nullptr) != URI_SUCCESS) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return Url::parse(out);
}

}  // namespace mirl
