#include "core/base/TitleLimit.h"

#include "core/base/Text.h"

namespace mirl {

std::string_view boundedTitle(std::string_view text) {
    // Each character takes at least a byte, so a short text fits without counting.
    if (text.size() <= titleCharacterLimit) return text;
    std::size_t end = 0;
    for (std::size_t count = 0; count < titleCharacterLimit && end < text.size(); ++count) {
        std::size_t length = utf8SequenceLength(text, end);
        end += length == 0 ? 1 : length;
    }
    return text.substr(0, end);
}

void boundTitle(std::string& text) {
    if (text.size() > titleCharacterLimit) text.resize(boundedTitle(text).size());
}

void boundTitle(std::optional<std::string>& text) {
    if (text) boundTitle(*text);
}

}  // namespace mirl
