#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/icons/MirlIcon.h"

namespace mirl {

// The arithmetic of drawing icon glyphs: weights, canvases, which glyphs take the alternate
// arrows or are built from several glyphs, how outlines are filled, and the bounded caches.
// The drawing itself (FreeType, HarfBuzz, cairo) lives with the views.

// The program's icon font: a freely licensed variable font with a weight axis, registered for
// the process only. It stands in for the icon font the set was drawn for, so glyphs it lacks
// (the private-use ones among them, whose code points mean other things in it) fall back to the
// symbolic icons of the desktop's theme.
constexpr std::string_view iconFontResource = "fonts/Inter-roman.var.ttf";
constexpr std::string_view iconFontPostScriptName = "Inter";
constexpr std::string_view iconFontFamily = "Inter";

// The weight used when none is given: 100 up to 16 points, rising 16 per point to 300.
double automaticGlyphWeight(double size);
// Sizes a font or glyph image may have: positive, finite, at most 512.
bool isDrawableGlyphSize(double size);

// Whether the glyph's canvas is trimmed to its ink: the arrows, plus, the disclosure chevrons
// and the tray always; external at 12 points or less.
bool isTrimmedIcon(MirlIcon icon, double size);
// Glyphs drawn with the stylistic set "ss11": the arrows, expand, collapse, reload.
bool usesArrowAlternates(std::string_view glyph);
// Expand, collapse and info, which are drawn from several glyphs.
bool isCompositeGlyph(std::string_view glyph);
// A private-use code point, which no font but the set's own draws as meant.
bool containsPrivateUseCharacter(std::string_view glyph);

struct GlyphBox {
    double x = 0, y = 0, width = 0, height = 0;
};
// The canvas of a glyph image: ink plus 4 points when trimmed; otherwise at least size + 4.
GlyphBox glyphCanvas(const GlyphBox& ink, double size, bool trimmed);

// The contours of a glyph outline that stay when its counters are filled: those wound the same
// way as the contour of the largest area (by the shoelace sum of their points, the first on a
// tie), in their order. A contour without points counts 0 and stays.
struct GlyphPoint {
    double x = 0, y = 0;
};
double signedArea(const std::vector<GlyphPoint>& contour);
std::vector<std::size_t> solidContours(const std::vector<std::vector<GlyphPoint>>& contours);

// Cache keys: the parts written as text and joined with "-".
std::string glyphImageKey(std::string_view glyph, double size, double weight, bool filled, bool trimmed);
std::string glyphFontKey(double size, double weight, bool stylisticSet);
std::string symbolImageKey(std::string_view glyph, double size, std::optional<double> weight);

// A map that holds at most `limit` entries: storing one more empties it first.
template <class Value>
class BoundedCache {
public:
    explicit BoundedCache(std::size_t limit) : limit_(limit) {}
    const Value* find(const std::string& key) const {
        auto it = entries_.find(key);
        return it == entries_.end() ? nullptr : &it->second;
    }
    const Value& store(const std::string& key, Value value) {
        if (entries_.size() >= limit_ && !entries_.count(key)) entries_.clear();
        return entries_.insert_or_assign(key, std::move(value)).first->second;
    }
    std::size_t size() const { return entries_.size(); }

private:
    std::size_t limit_;
    std::map<std::string, Value> entries_;
};

}  // namespace mirl
