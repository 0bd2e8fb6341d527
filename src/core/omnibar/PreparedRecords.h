#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/model/Visit.h"
#include "core/search/LocalPageSearch.h"

namespace mirl {

class TopLevelDomains;

// The texts the match ladder compares: title, address and host as lower-cased NFC bytes
// (LocalPageSearch::Text form), kept in one buffer as title, line break, address, line break,
// host, so one search covers title and address (no term holds a line break) and a record costs
// one allocation. A record may keep its other texts after them in the same buffer. The summary
// of the texts spares most searches.
struct MatchTexts {
    std::string buffer;
    std::size_t titleLength = 0;
    std::size_t addressLength = 0;
    std::size_t hostLength = 0;
    LocalPageSearch::ByteMask mask;

    MatchTexts() = default;
    // `room`: bytes the caller will add after the texts.
    MatchTexts(std::string_view title, std::string_view address, std::string_view host, std::size_t room = 0);
    std::string_view title() const { return std::string_view(buffer).substr(0, titleLength); }
    std::string_view address() const {
        return std::string_view(buffer).substr(titleLength + 1, addressLength);
    }
    std::string_view host() const {
        return std::string_view(buffer).substr(titleLength + addressLength + 2, hostLength);
    }
    std::string_view titleAndAddress() const {
        return std::string_view(buffer).substr(0, titleLength + 1 + addressLength);
    }
    // Title, address and host with their separators.
    std::string_view texts() const {
        return std::string_view(buffer).substr(0, titleLength + addressLength + hostLength + 2);
    }
};

// Whether a query cannot match texts with this summary, by the summaries alone: the literal
// cannot occur and some term has no form that can.
bool cannotMatch(const LocalPageSearch::ByteMask& mask, const LocalPageSearch::Query& query);

// The lower-cased, the composed lower-cased and the folded form of titles and addresses, worked
// out piece by piece and remembered for pieces that are not ASCII: the titles of a history share
// most of their words and its addresses most of their path segments, and the Unicode work costs
// more than a look-up. A space or a "/" stops every rule of these forms that reads a neighbour,
// so each form of a text is the forms of its pieces, each with the separator before it, joined.
class TitleForms {
public:
    struct Forms {
        std::string lower;
        std::string composedLower;
        std::string folded;
    };
    // The forms of `title`, in pieces at each space; valid until the next title.
    const Forms& of(std::string_view title) { return split(title, ' ', title_); }
    // The forms of `address`, in pieces at each "/"; valid until the next address.
    const Forms& ofAddress(std::string_view address) { return split(address, '/', address_); }

private:
    const Forms& split(std::string_view text, char separator, Forms& out);
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, Forms, Hash, std::equal_to<>> words_;
    Forms title_;
    Forms address_;
};

// Everything of a visit that matching reads, derived from its title and address alone, so
// visits of the same page and unchanged visits share one preparation. All its texts share the
// search buffer: a large history holds many pages, and a text each would cost an allocation
// each.
class PreparedPage {
public:
    // `forms`, when given, remembers the forms of title words for the next pages.
    PreparedPage(std::string_view title, std::string_view address, TitleForms* forms = nullptr);

    // The visit's title and address lower-cased, and the host with every "www." removed,
    // lower-cased (empty without one): the document's own fields.
    std::string_view title() const { return text(title_); }
    std::string_view address() const { return text(address_); }
    std::string_view host() const { return text(host_); }
    // The address as a history row shows it, without query.
    std::string_view label() const { return text(label_); }
    // The lower-cased host without one leading "www." of a plain http(s) address (no user,
    // password or port).
    std::optional<std::string_view> catalogHost() const {
        if (!hasCatalogHost_) return std::nullopt;
        return text(catalogHost_);
    }
    const MatchTexts& search() const { return search_; }
    // The address is a Google results page.
    bool savedSearch() const { return savedSearch_; }
    LocalPageSearch::DocumentView document() const { return {title(), address(), host(), text(corpus_)}; }

private:
    // A text in the buffer.
    struct Span {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    std::string_view text(Span span) const {
        return std::string_view(search_.buffer).substr(span.offset, span.length);
    }

    MatchTexts search_;
    Span title_;
    Span address_;
    Span host_;
    Span corpus_;
    Span label_;
    Span catalogHost_;
    bool hasCatalogHost_ = false;
    bool savedSearch_ = false;
};

// One history visit ready for matching on every keystroke without any text work.
struct PreparedHistoryVisit {
    Visit visit;
    std::shared_ptr<const PreparedPage> page;
    // The page's summary kept beside the visit, so most visits are rejected without reading
    // the page.
    LocalPageSearch::ByteMask mask;
    // The entry of this address in the visit counts of the preparation that made the row (and
    // of those extended from it), so matching reads the count without looking the address up.
    static constexpr std::uint32_t noAddressEntry = UINT32_MAX;
    std::uint32_t addressEntry = noAddressEntry;
    // The first bytes of the host, address and title texts, so the prefix rules for short
    // texts are decided without reading the page.
    struct Head {
        std::array<char, 8> bytes{};
        std::uint8_t length = 0;
        explicit Head(std::string_view text = {});
        // Whether `literal` begins the text; none when the head is too short to tell.
        std::optional<bool> begins(std::string_view literal) const;
    };
    Head hostHead;
    Head addressHead;
    Head titleHead;

    explicit PreparedHistoryVisit(Visit visit, TitleForms* forms = nullptr);
    // This row's preparation for another visit of the same title and address.
    PreparedHistoryVisit withVisit(Visit other) const { return PreparedHistoryVisit(std::move(other), page); }

    // The match ladder: 0 for an empty query, 120/120/100 for a host/address/title prefix,
    // 95/85/75 for host/title/address containment, 65 when every term is found as written,
    // else the document score when every term has some form in title or address.
    std::optional<double> match(const LocalPageSearch::Query& query) const;

private:
    PreparedHistoryVisit(Visit visit, std::shared_ptr<const PreparedPage> page);
    void takeHeads();
};

// One open tab ready for matching; kept per tab and made again only when its title or
// address changes.
struct PreparedOpenTab {
    std::string title;
    std::string address;
    std::string canonicalAddress;
    // The key of "https://" and the address as the address bar shows it.
    std::string canonicalDisplayAddress;
    std::string lowerTitle;
    std::string lowerAddress;
    std::string host;
    MatchTexts search;
    LocalPageSearch::Document document;

    PreparedOpenTab(std::string title, std::string address, const TopLevelDomains& domains);
    std::optional<double> match(const LocalPageSearch::Query& query) const;
};

// The ladder over prepared texts, shared by history visits and open tabs.
std::optional<double> matchPrepared(const MatchTexts& texts, const LocalPageSearch::DocumentView& document,
                                    const LocalPageSearch::Query& query);

}  // namespace mirl
