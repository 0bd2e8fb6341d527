/*
 * Works out how icon glyphs are to be drawn, without drawing them: weight and canvas for a size,
 * which glyphs need special handling, which contours of an outline are solid, and the text keys
 * for finished images and fonts. The functions keep no state, so equal arguments give equal
 * results.
 */
#include "core/sites/IconGlyphs.h"

#include <algorithm>
#include <cmath>

#include "core/base/Json.h"
#include "core/base/Text.h"

namespace mirl {

// Stays at 100 up to size 16, then grows by 16 per point until it stops at 300: size 20 gives 164,
// and 28.5 is the first to reach 300.
double automaticGlyphWeight(double size) { return std::min(300.0, 100 + 16 * std::max(0.0, size - 16)); }

bool isDrawableGlyphSize(double size) { return std::isfinite(size) && size > 0 && size <= 512; }

bool isTrimmedIcon(MirlIcon icon, double size) {
    switch (icon) {
        case MirlIcon::back:
        case MirlIcon::forward:
        case MirlIcon::up:
        case MirlIcon::reload:
        case MirlIcon::plus:
        case MirlIcon::disclosureDown:
        case MirlIcon::disclosureUp:
        case MirlIcon::tray:
            return true;
        case MirlIcon::external:
            return size <= 12;
        default:
            return false;
    }
}

bool usesArrowAlternates(std::string_view glyph) {
    for (MirlIcon icon : {MirlIcon::back, MirlIcon::forward, MirlIcon::up, MirlIcon::external,
                          MirlIcon::expand, MirlIcon::collapse, MirlIcon::reload})
        if (glyph == rawValue(icon)) return true;
    return false;
}

bool isCompositeGlyph(std::string_view glyph) {
    return glyph == rawValue(MirlIcon::expand) || glyph == rawValue(MirlIcon::collapse) ||
           glyph == rawValue(MirlIcon::info);
}

bool containsPrivateUseCharacter(std::string_view glyph) {
    // The loop has no step of its own; it relies on nextScalar to move i past the character read.
    for (std::size_t i = 0; i < glyph.size();) {
        char32_t c = nextScalar(glyph, i);
        if ((c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0x10FFFD)) return true;
    }
    return false;
}

// For ink of 10x20 at size 16, trimmed gives 14x24 and untrimmed 20x24, as an untrimmed side never
// falls below size + 4.
GlyphBox glyphCanvas(const GlyphBox& ink, double size, bool trimmed) {
    if (trimmed) return {0, 0, ink.width + 4, ink.height + 4};
    return {0, 0, std::max(size + 4, ink.width + 4), std::max(size + 4, ink.height + 4)};
}

// Twice the enclosed area, by the shoelace sum; the sign tells the direction the contour runs in.
// The modulo joins the last point to the first, and an empty contour gives 0.
double signedArea(const std::vector<GlyphPoint>& contour) {
    double sum = 0;
    for (std::size_t j = 0; j < contour.size(); ++j) {
        const auto& a = contour[j];
        const auto& b = contour[(j + 1) % contour.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

// Takes the contour with the largest area as solid and keeps those running the same way: areas
// 200, -50 and 30 keep indexes 0 and 2. Contours without area are kept too, their product being 0.
std::vector<std::size_t> solidContours(const std::vector<std::vector<GlyphPoint>>& contours) {
    double dominant = 0;
    for (const auto& contour : contours) {
        double area = signedArea(contour);
        if (std::abs(area) > std::abs(dominant)) dominant = area;
    }
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < contours.size(); ++i)
        if (signedArea(contours[i]) * dominant >= 0) kept.push_back(i);
    return kept;
}

std::string glyphImageKey(std::string_view glyph, double size, double weight, bool filled, bool trimmed) {
    return std::string(glyph) + "-" + formatDouble(size) + "-" + formatDouble(weight) + "-" +
           (filled ? "true" : "false") + "-" + (trimmed ? "true" : "false");
}

// The glyph is left out, so all glyphs of one size, weight and set share a key.
std::string glyphFontKey(double size, double weight, bool stylisticSet) {
    return formatDouble(size) + "-" + formatDouble(weight) + "-" + (stylisticSet ? "true" : "false");
}

// No weight and a weight of 220 give the same key.
std::string symbolImageKey(std::string_view glyph, double size, std::optional<double> weight) {
    return std::string(glyph) + "-" + formatDouble(size) + "-" + formatDouble(weight.value_or(220));
}

}  // namespace mirl
