/*
 * Fills the address bar's state on opening and clears it on closing. Both paths set the text
 * through setQuery, and opening sets `visible` last, once the query and the flags are in place.
 */
#include "core/omnibar/OmnibarState.h"

#include "core/addresses/AddressRules.h"
#include "core/base/Text.h"
#include "core/base/UrlValue.h"

namespace mirl {

void OmnibarState::open(bool opensTab, const std::optional<std::string>& text,
                        const std::optional<Url>& currentURL) {
    focusID = Uuid::make();
    // Typed text that the command parser reads as empty input is no input; the palette's
    // commands and scopes come with the command palette.
    bufferedInput = text && !trimmedWhitespaceAndNewlines(*text).empty();
    createsTab = opensTab;
    // Kept only when the bar starts from the page's address; opening on text, even blank text,
    // leaves it empty.
    originalURL_ = text || !currentURL ? nullptr : std::make_shared<const Url>(*currentURL);
    std::string query;
    if (text) {
        query = *text;
    } else if (currentURL) {
        if (auto words = googleSearchQuery(*currentURL)) {
            query = *words;
        } else {
            query = currentURL->absoluteString();
            // The comparison ignores ASCII case, and the loop stops after one hit, so at most one
            // scheme is cut.
            for (std::string_view prefix : {"https://", "http://"})
                if (query.size() >= prefix.size() && asciiLowercased(query.substr(0, prefix.size())) == prefix) {
                    query.erase(0, prefix.size());
                    break;
                }
        }
    }
    setQuery(query);
    visible = true;
}

std::optional<Url> OmnibarState::originalURL() const {
    if (!originalURL_) return std::nullopt;
    return *originalURL_;
}

void OmnibarState::dismiss() {
    visible = false;
    createsTab = false;
    bufferedInput = false;
    setQuery("");
    originalURL_.reset();
    focusID = Uuid::make();
}

}  // namespace mirl
