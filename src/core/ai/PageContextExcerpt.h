#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirl {

// A page's text cut to `limit` characters for a chat turn, keeping its structure: blocks under
// their "#" headings, the beginning first, then the blocks that match the question's words, then
// blocks spread over the whole text, then whatever else fits, written back in the text's order
// with "[… sections omitted …]" where blocks were left out. `truncated` is false only when the
// whole text comes back unchanged.
struct PageExcerpt {
    std::string text;
    bool truncated = false;

    bool operator==(const PageExcerpt&) const = default;
};

PageExcerpt pageContextExcerpt(std::string_view text, const std::optional<std::string>& question, long limit);

inline constexpr std::string_view pageOmissionMarker = "[… sections omitted …]";

}  // namespace mirl
