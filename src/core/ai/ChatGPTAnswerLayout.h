#pragma once

// The type, spacing and colours of an answer's text blocks, citation chips and code cards, in
// points, by block style, the side chat's compact layout and the appearance.

#include <string>
#include <string_view>
#include <vector>

#include "core/ai/ChatGPTAnswerContent.h"

namespace mirl::ChatGPTAnswerLayout {

struct TextStyle {
    double size = 16;
    bool semibold = false;
    bool operator==(const TextStyle&) const = default;
};
TextStyle textStyle(const ChatGPTAnswerContent::Block::Style& style, bool compact);
// Inline code: monospaced, two points under the block's size.
inline double codeSize(const TextStyle& style) { return style.size - 2; }
inline double lineSpacing(bool compact) { return compact ? 5 : 6; }
// The grey of all answer text (white level; alpha 1).
inline double textGrey(bool dark) { return dark ? 0.88 : 0.13; }

// The marker column of a list item: 18 points wide, the marker aligned to its end.
inline double markerSize(bool compact) { return compact ? 14 : 16; }
inline double markerTopPadding(bool compact) { return compact ? 1 : 2; }
constexpr double markerWidth = 18;
constexpr double blockSpacing = 14;

// A citation chip: 22 points high, the label's width plus 34, never wider than 180.
constexpr double chipHeight = 22;
constexpr double chipMaxWidth = 180;
double chipWidth(double labelWidth);
struct ChipColors {
    double background, border, borderAlpha, globe, label;
    bool operator==(const ChipColors&) const = default;
};
ChipColors chipColors(bool dark);

// A code card's code: one trailing line break (LF or CR LF) left off.
std::string displayedCode(std::string_view code);
// The card's header: the language, or "code".
std::string codeLanguageLabel(std::string_view language);

// The favicons an answer asks for: the first web citation of each site, at most 32.
std::vector<std::string> faviconSources(const std::vector<ChatGPTCitation>& citations);
// What the favicons depend on: the profile's key ("normal", or a private profile's id) and the
// site keys of every citation in order.
std::string faviconTaskKey(std::string_view profileKey, const std::vector<ChatGPTCitation>& citations);

}  // namespace mirl::ChatGPTAnswerLayout
