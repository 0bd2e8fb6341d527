#pragma once

#include <cairomm/surface.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mirl {

// A glyph drawn as a mask: fully opaque where ink is, at `scale` device pixels per point. Views
// paint it in their own foreground colour, like a symbolic icon.
struct GlyphImage {
    Cairo::RefPtr<Cairo::ImageSurface> mask;
    double width = 0;   // points
    double height = 0;  // points
};
using GlyphImageRef = std::shared_ptr<const GlyphImage>;

// The program's icon font, registered for this process only with fontconfig on first use and
// drawn with FreeType and HarfBuzz: variable weight, the arrows' stylistic set, filled counters,
// and the composite expand, collapse and info icons. Main thread only.
class IconFont {
public:
    // The font, or none when its resource is missing or is not the expected font; looked for
    // once per process.
    static IconFont* shared();

    // The glyph text as one image, its glyphs side by side; none when the size is not drawable,
    // a character is missing from the font (private-use characters always count as missing)
    // or the text has no ink. Images are cached (1,024 at most).
    GlyphImageRef image(std::string_view glyph, double size, std::optional<double> weight, bool filled,
                        bool trimmed, int scale = 1);

    // Whether the font has a glyph for the scalar.
    bool contains(char32_t scalar) const;

    // The fontconfig family name, for CSS and Pango.
    const std::string& family() const { return family_; }

    ~IconFont();

private:
    struct Face;
    IconFont(std::unique_ptr<Face> face, std::string family);
    GlyphImageRef draw(std::string_view glyph, double size, double weight, bool filled, bool trimmed,
                       int scale);
    GlyphImageRef composite(std::string_view glyph, double size, std::optional<double> weight, int scale);

    std::unique_ptr<Face> face_;
    std::string family_;
};

}  // namespace mirl
