#include "core/omnibar/PreparedRecords.h"

#include <cstring>

#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/omnibar/AddressRules.h"
#include "core/omnibar/SuggestionRanking.h"

namespace mirl {

namespace {

std::string withoutEveryWww(std::string host) {
    for (std::size_t at = host.find("www."); at != std::string::npos; at = host.find("www.", at)) host.erase(at, 4);
    return host;
}

bool containsBytes(const std::string& haystack, const std::string& needle) {
    if (needle.empty() || needle.size() > haystack.size()) return false;
    return memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

std::shared_ptr<const PreparedPage> preparePage(const std::string& title, const std::string& address) {
    auto page = std::make_shared<PreparedPage>();
    page->title = lowercased(title);
    page->address = lowercased(address);
    auto url = Url::parse(address);
    if (url && url->host()) {
        page->host = lowercased(withoutEveryWww(*url->host()));
        if (url->scheme() && !url->hasUserInfo() && !url->port()) {
            std::string scheme = asciiLowercased(*url->scheme());
            if (scheme == "https" || scheme == "http") {
                std::string host = lowercased(*url->host());
                if (host.starts_with("www.")) host.erase(0, 4);
                if (!host.empty()) page->catalogHost = std::move(host);
            }
        }
    }
    page->label = displayAddressWithoutQuery(url);
    page->titleSearch = LocalPageSearch::Text::fromPrepared(composed(page->title));
    page->addressSearch = LocalPageSearch::Text::fromPrepared(composed(page->address));
    page->hostSearch = LocalPageSearch::Text::fromPrepared(composed(page->host));
    page->savedSearch = googleSearchQuery(url).has_value();
    page->document = LocalPageSearch::Document::fromParts(page->title, page->address, page->host, title, address);
    return page;
}

}  // namespace

std::optional<double> matchPrepared(const LocalPageSearch::Text& title, const LocalPageSearch::Text& address,
                                    const LocalPageSearch::Text& host, const LocalPageSearch::Document& document,
                                    const LocalPageSearch::Query& query) {
    const std::string& literal = query.literal;
    if (literal.empty()) return 0.0;
    auto isPrefix = [&](const std::string& whole) {
        return whole.size() >= literal.size() && std::memcmp(whole.data(), literal.data(), literal.size()) == 0;
    };
    if (isPrefix(host.bytes)) return 120.0;
    if (isPrefix(address.bytes)) return 120.0;
    if (isPrefix(title.bytes)) return 100.0;
    if (containsBytes(host.bytes, literal)) return 95.0;
    if (containsBytes(title.bytes, literal)) return 85.0;
    if (containsBytes(address.bytes, literal)) return 75.0;
    if (query.patterns.empty()) return std::nullopt;
    bool allWritten = true;
    for (const auto& group : query.patterns) {
        const std::string& first = group.front();
        if (first.empty() || !(containsBytes(title.bytes, first) || containsBytes(address.bytes, first))) {
            allWritten = false;
            break;
        }
    }
    if (allWritten) return 65.0;
    for (const auto& group : query.patterns) {
        bool found = false;
        for (const auto& form : group) {
            if (containsBytes(title.bytes, form) || containsBytes(address.bytes, form)) {
                found = true;
                break;
            }
        }
        if (!found) return std::nullopt;
    }
    return query.score(document);
}

PreparedHistoryVisit::PreparedHistoryVisit(Visit visit) : visit(std::move(visit)) {
    page = preparePage(this->visit.title, this->visit.address);
}

std::optional<double> PreparedHistoryVisit::match(const LocalPageSearch::Query& query) const {
    return matchPrepared(page->titleSearch, page->addressSearch, page->hostSearch, page->document, query);
}

PreparedOpenTab::PreparedOpenTab(std::string title, std::string address, const TopLevelDomains& domains)
    : title(std::move(title)), address(std::move(address)) {
    canonicalAddress = destinationKey(this->address, SuggestionKind::tab, domains);
    auto url = Url::parse(this->address);
    canonicalDisplayAddress = destinationKey("https://" + displayAddress(url), SuggestionKind::tab, domains);
    lowerTitle = lowercased(this->title);
    lowerAddress = lowercased(this->address);
    if (url && url->host()) host = lowercased(withoutEveryWww(*url->host()));
    titleSearch = LocalPageSearch::Text::fromPrepared(composed(lowerTitle));
    addressSearch = LocalPageSearch::Text::fromPrepared(composed(lowerAddress));
    hostSearch = LocalPageSearch::Text::fromPrepared(composed(host));
    document = LocalPageSearch::Document::fromParts(lowerTitle, lowerAddress, host, this->title, this->address);
}

std::optional<double> PreparedOpenTab::match(const LocalPageSearch::Query& query) const {
    return matchPrepared(titleSearch, addressSearch, hostSearch, document, query);
}

}  // namespace mirl
