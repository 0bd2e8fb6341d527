#include "core/omnibar/PreparedRecords.h"

#include <algorithm>
#include <cstring>

#include "core/addresses/AddressRules.h"
#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/base/Url.h"
#include "core/omnibar/SuggestionRanking.h"

namespace mirl {

namespace {

std::string withoutEveryWww(std::string host) {
    for (std::size_t at = host.find("www."); at != std::string::npos; at = host.find("www.", at))
        host.erase(at, 4);
    return host;
}

// A byte search for short texts: find the needle's first byte, then compare the rest. Faster
// than memmem's table set-up on titles and addresses.
bool containsBytes(std::string_view haystack, std::string_view needle) {
    if (needle.empty() || needle.size() > haystack.size()) return false;
    const char* at = haystack.data();
    const char* last = haystack.data() + (haystack.size() - needle.size());
    const char first = needle.front();
    const std::size_t rest = needle.size() - 1;
    while (at <= last) {
        at = static_cast<const char*>(std::memchr(at, first, static_cast<std::size_t>(last - at) + 1));
        if (!at) return false;
        if (std::memcmp(at + 1, needle.data() + 1, rest) == 0) return true;
        ++at;
    }
    return false;
}

bool hasPrefix(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// The composed form of lower-cased text; ASCII text is its own.
std::string_view composedView(const std::string& lowered, std::string& storage) {
    if (isAscii(lowered)) return lowered;
    storage = composed(lowered);
    return storage;
}

// The address as the address bar shows it, without query and fragment: what
// displayAddressWithoutQuery() gives, without building a second URL.
std::string labelOf(const std::optional<Url>& url) {
    if (!url) return displayAddressWithoutQuery(url);
    const auto& scheme = url->scheme();
    bool web = scheme && (asciiLowercased(*scheme) == "http" || asciiLowercased(*scheme) == "https");
    if (!web || !url->host()) return displayAddressWithoutQuery(url);
    std::string_view host = *url->host();
    if (host.starts_with("www.")) host.remove_prefix(4);
    std::string text(host);
    if (url->port()) text += ":" + std::to_string(*url->port());
    if (url->path() != "/") text += url->path();
    return text;
}

bool isWebScheme(std::string_view scheme) {
    return scheme.size() >= 4 && scheme.size() <= 5 && asciiLowercased(scheme) == (scheme.size() == 4 ? "http" : "https");
}

// What a page needs of its address: the host with every "www." removed and lower-cased, the
// catalogue host, the label and whether it is a Google results page.
struct AddressFacts {
    std::string host;
    std::optional<std::string> catalogHost;
    std::string label;
    bool savedSearch = false;
};

std::optional<std::string> catalogHostOf(std::string_view host) {
    std::string catalogHost = lowercased(host);
    if (catalogHost.starts_with("www.")) catalogHost.erase(0, 4);
    if (catalogHost.empty()) return std::nullopt;
    return catalogHost;
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Sets the host with every "www." removed, then lower-cased, and, with `catalog`, the catalogue
// host, each in one pass: the hosts of parsed addresses are ASCII, which lower-cases by itself.
void takeHost(AddressFacts& facts, std::string_view host, bool catalog) {
    if (!isAscii(host)) {
        facts.host = lowercased(withoutEveryWww(std::string(host)));
        if (catalog) facts.catalogHost = catalogHostOf(host);
        return;
    }
    facts.host.resize(host.size());
    std::size_t length = 0;
    for (std::size_t i = 0; i < host.size();) {
        if (host[i] == 'w' && host.substr(i, 4) == "www.") {
            i += 4;
        } else {
            facts.host[length++] = lowerAscii(host[i++]);
        }
    }
    facts.host.resize(length);
    if (!catalog) return;
    const bool www = host.size() >= 4 && lowerAscii(host[0]) == 'w' && lowerAscii(host[1]) == 'w' &&
                     lowerAscii(host[2]) == 'w' && host[3] == '.';
    host.remove_prefix(www ? 4 : 0);
    if (host.empty()) return;
    std::string& catalogHost = facts.catalogHost.emplace(host.size(), '\0');
    for (std::size_t i = 0; i < host.size(); ++i) catalogHost[i] = lowerAscii(host[i]);
}

AddressFacts parsedAddressFacts(std::string_view address) {
    AddressFacts facts;
    auto url = Url::parse(address);
    if (url && url->host()) {
        bool catalog = false;
        if (url->scheme() && !url->hasUserInfo() && !url->port()) {
            std::string scheme = asciiLowercased(*url->scheme());
            catalog = scheme == "https" || scheme == "http";
        }
        takeHost(facts, *url->host(), catalog);
    }
    facts.label = labelOf(url);
    facts.savedSearch = googleSearchQuery(url).has_value();
    return facts;
}

AddressFacts addressFacts(std::string_view address) {
    auto parts = plainUrlParts(address);
    // An address with other characters is read as the parser reads it, which keeps it plain
    // when only its host or its path were not ASCII.
    std::string rewritten;
    if (!parts && !isAscii(address)) {
        parts = plainUrlPartsAsParsed(address, rewritten);
        if (parts && !rewritten.empty()) address = rewritten;
    }
    if (!parts) return parsedAddressFacts(address);
    AddressFacts facts;
    bool web = isWebScheme(parts->scheme);
    takeHost(facts, parts->host, web && !parts->port);
    if (web) {
        std::string_view host = parts->host;
        if (host.starts_with("www.")) host.remove_prefix(4);
        facts.label.reserve(host.size() + parts->path.size() + 6);
        facts.label.append(host);
        if (parts->port) facts.label.append(":").append(std::to_string(*parts->port));
        if (parts->path != "/") facts.label.append(parts->path);
    } else {
        facts.label = parts->withoutQueryAndFragment;
    }
    // Only a Google "/search" page with a query can be a results page. Parsing takes a plain
    // address as it is, so its query is read in place; one with a port is left to the parser.
    if (parts->path == "/search" && parts->hasQuery && (parts->scheme == "https" || parts->scheme == "http") &&
        (asciiLowercased(parts->host) == "google.com" || asciiLowercased(parts->host) == "www.google.com")) {
        if (parts->port) {
            facts.savedSearch = googleSearchQuery(Url::parse(address)).has_value();
        } else {
            std::string_view query = address.substr(parts->withoutQueryAndFragment.size() + 1);
            query = query.substr(0, query.find('#'));
            facts.savedSearch = googleSearchWords(query).has_value();
        }
    }
    return facts;
}

}  // namespace

MatchTexts::MatchTexts(std::string_view title, std::string_view address, std::string_view host,
                       std::size_t room)
    : titleLength(title.size()), addressLength(address.size()), hostLength(host.size()) {
    buffer.reserve(title.size() + address.size() + host.size() + 2 + room);
    buffer.append(title).append(1, '\n').append(address).append(1, '\n').append(host);
    mask = LocalPageSearch::byteMask(buffer);
}

const TitleForms::Forms& TitleForms::split(std::string_view text, char separator, Forms& out) {
    out.lower.clear();
    out.composedLower.clear();
    out.folded.clear();
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(separator, start + 1);
        if (end == std::string_view::npos) end = text.size();
        std::string_view word = text.substr(start, end - start);
        start = end;
        if (isAscii(word)) {
            std::size_t at = out.lower.size();
            out.lower.append(word);
            for (std::size_t i = at; i < out.lower.size(); ++i)
                if (out.lower[i] >= 'A' && out.lower[i] <= 'Z') out.lower[i] += 'a' - 'A';
            out.composedLower.append(out.lower, at);
            out.folded.append(out.lower, at);
            continue;
        }
        auto found = words_.find(word);
        if (found == words_.end()) {
            Forms forms;
            forms.lower = lowercased(word);
            forms.composedLower = composed(forms.lower);
            forms.folded = folded(word);
            found = words_.emplace(std::string(word), std::move(forms)).first;
        }
        out.lower.append(found->second.lower);
        out.composedLower.append(found->second.composedLower);
        out.folded.append(found->second.folded);
    }
    return out;
}

PreparedPage::PreparedPage(std::string_view title, std::string_view address, TitleForms* forms) {
    AddressFacts facts = addressFacts(address);
    // ASCII text, the usual case, is its own composed and folded form once lower-cased, so it
    // is lowered straight into the buffer and read from there for every form.
    const bool asciiTitle = isAscii(title);
    const bool asciiAddress = isAscii(address);
    std::string lowerAddressStorage, lowerTitleStorage, foldedTitleStorage, titleStorage, addressStorage,
        hostStorage;
    std::string_view lowerTitle, foldedTitle, searchTitle, lowerAddress, searchAddress;
    if (!asciiTitle && forms) {
        const TitleForms::Forms& titleForms = forms->of(title);
        lowerTitle = titleForms.lower;
        searchTitle = titleForms.composedLower;
        foldedTitle = titleForms.folded;
    } else if (!asciiTitle) {
        lowerTitleStorage = lowercased(title);
        lowerTitle = lowerTitleStorage;
        searchTitle = composedView(lowerTitleStorage, titleStorage);
        foldedTitleStorage = folded(title);
        foldedTitle = foldedTitleStorage;
    }
    // The corpus reads the address decoded; a plain ASCII address is its lowered self. Decoded
    // texts are worked out before the address's own forms, which the views below keep.
    std::optional<std::string> corpusAddress;
    const bool escapes = address.find('%') != std::string_view::npos;
    if (forms && escapes) {
        if (auto decoded = percentDecoded(address))
            corpusAddress = isAscii(*decoded) ? asciiLowercased(*decoded) : forms->ofAddress(*decoded).folded;
    }
    if (!asciiAddress && forms) {
        const TitleForms::Forms& addressForms = forms->ofAddress(address);
        if (!corpusAddress) corpusAddress = addressForms.folded;
        lowerAddress = addressForms.lower;
        searchAddress = addressForms.composedLower;
    } else if (!asciiAddress) {
        lowerAddressStorage = lowercased(address);
        lowerAddress = lowerAddressStorage;
        searchAddress = composedView(lowerAddressStorage, addressStorage);
    }
    if (!corpusAddress && (!asciiAddress || escapes))
        corpusAddress = LocalPageSearch::Document::corpusAddressOf(address);
    std::string_view searchHost = composedView(facts.host, hostStorage);

    const std::size_t titleLength = asciiTitle ? title.size() : searchTitle.size();
    const std::size_t addressLength = asciiAddress ? address.size() : searchAddress.size();
    // A lower-cased text that composing leaves as it is is read from the search texts.
    const bool ownTitle = !asciiTitle && searchTitle != lowerTitle;
    const bool ownAddress = !asciiAddress && searchAddress != lowerAddress;
    const bool ownHost = searchHost != facts.host;
    std::string& buffer = search_.buffer;
    buffer.reserve(titleLength + addressLength + searchHost.size() + 2 + (ownTitle ? lowerTitle.size() : 0) +
                   (ownAddress ? lowerAddress.size() : 0) + (ownHost ? facts.host.size() : 0) +
                   (asciiTitle ? title.size() : foldedTitle.size()) + 1 +
                   (corpusAddress ? corpusAddress->size() : address.size()) + facts.label.size() +
                   (facts.catalogHost ? facts.catalogHost->size() : 0));
    auto place = [&buffer](std::string_view text) {
        Span span{static_cast<std::uint32_t>(buffer.size()), static_cast<std::uint32_t>(text.size())};
        buffer.append(text);
        return span;
    };
    auto placeLowered = [&buffer](std::string_view ascii) {
        Span span{static_cast<std::uint32_t>(buffer.size()), static_cast<std::uint32_t>(ascii.size())};
        buffer.resize(buffer.size() + ascii.size());
        char* out = buffer.data() + span.offset;
        for (std::size_t i = 0; i < ascii.size(); ++i)
            out[i] =
                (ascii[i] >= 'A' && ascii[i] <= 'Z') ? static_cast<char>(ascii[i] + ('a' - 'A')) : ascii[i];
        return span;
    };
    // The buffer has room for everything, so spans read from it stay valid while it grows.
    Span searchTitleSpan = asciiTitle ? placeLowered(title) : place(searchTitle);
    buffer += '\n';
    Span searchAddressSpan = asciiAddress ? placeLowered(address) : place(searchAddress);
    buffer += '\n';
    Span searchHostSpan = place(searchHost);
    search_.titleLength = titleLength;
    search_.addressLength = addressLength;
    search_.hostLength = searchHost.size();
    // The host is most often part of the address: its bytes and pairs are then the address's,
    // and only the pair of the line break before it and its first byte is new.
    std::string_view maskedTexts = search_.texts();
    if (searchHostSpan.length > 0 && text(searchAddressSpan).find(text(searchHostSpan)) != std::string_view::npos)
        maskedTexts = maskedTexts.substr(0, titleLength + addressLength + 3);
    search_.mask = LocalPageSearch::byteMask(maskedTexts);

    title_ = ownTitle ? place(lowerTitle) : searchTitleSpan;
    address_ = ownAddress ? place(lowerAddress) : searchAddressSpan;
    host_ = ownHost ? place(facts.host) : searchHostSpan;
    corpus_.offset = static_cast<std::uint32_t>(buffer.size());
    if (asciiTitle)
        buffer.append(text(searchTitleSpan));
    else
        buffer.append(foldedTitle);
    buffer += ' ';
    if (corpusAddress)
        buffer.append(*corpusAddress);
    else
        buffer.append(text(searchAddressSpan));
    corpus_.length = static_cast<std::uint32_t>(buffer.size() - corpus_.offset);
    label_ = place(facts.label);
    if (facts.catalogHost) {
        catalogHost_ = place(*facts.catalogHost);
        hasCatalogHost_ = true;
    }
    savedSearch_ = facts.savedSearch;
}

bool cannotMatch(const LocalPageSearch::ByteMask& mask, const LocalPageSearch::Query& query) {
    if (query.literal.empty() || query.literalMask.mayOccurIn(mask)) return false;
    if (query.patterns.empty()) return true;
    for (const auto& group : query.patternMasks) {
        bool possible = false;
        for (const auto& form : group) possible = possible || form.mayOccurIn(mask);
        if (!possible) return true;
    }
    return false;
}

std::optional<double> matchPrepared(const MatchTexts& texts, const LocalPageSearch::DocumentView& document,
                                    const LocalPageSearch::Query& query) {
    std::string_view literal = query.literal;
    if (literal.empty()) return 0.0;
    if (query.literalMask.mayOccurIn(texts.mask)) {
        if (hasPrefix(texts.host(), literal)) return 120.0;
        if (hasPrefix(texts.address(), literal)) return 120.0;
        if (hasPrefix(texts.title(), literal)) return 100.0;
        // One search of the whole buffer settles the usual case of a literal found nowhere.
        if (containsBytes(texts.texts(), literal)) {
            if (containsBytes(texts.host(), literal)) return 95.0;
            if (containsBytes(texts.title(), literal)) return 85.0;
            if (containsBytes(texts.address(), literal)) return 75.0;
        }
    }
    if (query.patterns.empty()) return std::nullopt;
    // A form occurs in the title or the address; terms hold only word characters, so none spans
    // the line break between them.
    auto occurs = [&](const std::string& form, const LocalPageSearch::ByteMask& mask) {
        return !form.empty() && mask.mayOccurIn(texts.mask) && containsBytes(texts.titleAndAddress(), form);
    };
    // Groups before `firstMissing` have their first form; the next step reads that again.
    std::size_t firstMissing = 0;
    while (firstMissing < query.patterns.size() &&
           occurs(query.patterns[firstMissing].front(), query.patternMasks[firstMissing].front()))
        ++firstMissing;
    if (firstMissing == query.patterns.size()) return 65.0;
    for (std::size_t g = firstMissing; g < query.patterns.size(); ++g) {
        // The first form of the first missing group is known to be absent.
        bool found = false;
        for (std::size_t f = g == firstMissing ? 1 : 0; f < query.patterns[g].size() && !found; ++f) {
            found = occurs(query.patterns[g][f], query.patternMasks[g][f]);
        }
        if (!found) return std::nullopt;
    }
    return query.score(document);
}

PreparedHistoryVisit::Head::Head(std::string_view text)
    : length(static_cast<std::uint8_t>(std::min<std::size_t>(text.size(), 8))) {
    // An empty text may have no storage at all, which memcpy must not be given.
    if (length > 0) std::memcpy(bytes.data(), text.data(), length);
}

std::optional<bool> PreparedHistoryVisit::Head::begins(std::string_view literal) const {
    if (literal.size() > length) {
        if (length < bytes.size()) return false;  // the whole text is shorter than the literal
        return std::nullopt;
    }
    return std::memcmp(bytes.data(), literal.data(), literal.size()) == 0;
}

PreparedHistoryVisit::PreparedHistoryVisit(Visit visit, TitleForms* forms)
    : visit(std::move(visit)),
      page(std::make_shared<const PreparedPage>(this->visit.title, this->visit.address, forms)) {
    takeHeads();
}

PreparedHistoryVisit::PreparedHistoryVisit(Visit visit, std::shared_ptr<const PreparedPage> page)
    : visit(std::move(visit)), page(std::move(page)) {
    takeHeads();
}

void PreparedHistoryVisit::takeHeads() {
    mask = page->search().mask;
    hostHead = Head(page->search().host());
    addressHead = Head(page->search().address());
    titleHead = Head(page->search().title());
}

std::optional<double> PreparedHistoryVisit::match(const LocalPageSearch::Query& query) const {
    if (cannotMatch(mask, query)) return std::nullopt;
    const std::string& literal = query.literal;
    if (!literal.empty() && literal.size() <= 8) {
        // Rules 2 to 4 from the heads alone; anything else reads the page.
        auto host = hostHead.begins(literal);
        auto address = addressHead.begins(literal);
        if (host == true || address == true) return 120.0;
        if (host == false && address == false && titleHead.begins(literal) == true) return 100.0;
    }
    return matchPrepared(page->search(), page->document(), query);
}

PreparedOpenTab::PreparedOpenTab(std::string title, std::string address, const TopLevelDomains& domains)
    : title(std::move(title)), address(std::move(address)) {
    canonicalAddress = destinationKey(this->address, SuggestionKind::tab, domains);
    auto url = Url::parse(this->address);
    canonicalDisplayAddress = destinationKey("https://" + displayAddress(url), SuggestionKind::tab, domains);
    lowerTitle = lowercased(this->title);
    lowerAddress = lowercased(this->address);
    if (url && url->host()) host = lowercased(withoutEveryWww(*url->host()));
    search = MatchTexts(composed(lowerTitle), composed(lowerAddress), composed(host));
    document =
        LocalPageSearch::Document::fromParts(lowerTitle, lowerAddress, host, this->title, this->address);
}

std::optional<double> PreparedOpenTab::match(const LocalPageSearch::Query& query) const {
    return matchPrepared(search, document, query);
}

}  // namespace mirl
