/*
 * Turns short glyph text into alpha masks: HarfBuzz picks and places glyphs, FreeType supplies
 * their outlines, and cairo fills them. IconFont::shared sets up the font, and image looks in the
 * cache before handing a miss to draw or composite. Both set the size and weight on the one Face
 * first and shape afterwards, since shaping and outline loading read whatever the face was last
 * set to. Outlines keep y pointing up, and Canvas flips the axis so they can be drawn as they are.
 */
#include "gui/sites/IconFont.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H
#include <hb-ft.h>
#include <hb.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/base/AppPaths.h"
#include "core/base/AtomicFile.h"
#include "core/base/Resources.h"
#include "core/base/Text.h"
#include "core/sites/IconGlyphs.h"

namespace mirl {

namespace {

constexpr std::size_t glyphImageLimit = 1024;

// One glyph outline in font units (points at the face's size), y pointing up, as contours of
// path pieces and the points each contour visits.
struct Outline {
    // A move or line uses only index 0 of x and y; a cubic holds its two control points at 0 and 1
    // and its end point at 2.
    struct Piece {
        enum class Kind { move, line, cubic } kind;
        double x[3];
        double y[3];
    };
    std::vector<std::vector<Piece>> contours;
    // Runs parallel to `contours`: entry i lists the points of contour i, so an index found from
    // the points also picks the contour to draw.
    std::vector<std::vector<GlyphPoint>> points;
    GlyphBox box;
    bool empty = true;
};

// The state FreeType hands back to the callbacks through `user`. It passes no start point for a
// segment, so lastX and lastY remember where the previous one ended; conicTo computes with them,
// and the other callbacks must keep them current.
struct Decomposer {
    Outline* outline;
    double lastX = 0, lastY = 0;
    // Writes to the last contour, so moveTo must have opened one; FreeType begins each contour
    // with a move.
    void add(Outline::Piece piece, std::initializer_list<GlyphPoint> visited) {
        outline->contours.back().push_back(piece);
        for (auto p : visited) outline->points.back().push_back(p);
    }
};

// FreeType's 26.6 fixed point as a double: 640 becomes 10.0 and 32 becomes 0.5.
double units(FT_Pos value) { return static_cast<double>(value) / 64.0; }

// Opens a new contour in both lists at once, which keeps their indexes equal. Like the other
// callbacks it returns 0, as any other value would stop the decomposition.
int moveTo(const FT_Vector* to, void* user) {
    auto& d = *static_cast<Decomposer*>(user);
    d.outline->contours.emplace_back();
    d.outline->points.emplace_back();
    d.lastX = units(to->x);
    d.lastY = units(to->y);
    d.add({Outline::Piece::Kind::move, {d.lastX}, {d.lastY}}, {{d.lastX, d.lastY}});
    return 0;
}

int lineTo(const FT_Vector* to, void* user) {
    auto& d = *static_cast<Decomposer*>(user);
    d.lastX = units(to->x);
    d.lastY = units(to->y);
    d.add({Outline::Piece::Kind::line, {d.lastX}, {d.lastY}}, {{d.lastX, d.lastY}});
    return 0;
}

int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto& d = *static_cast<Decomposer*>(user);
    double x[3] = {units(c1->x), units(c2->x), units(to->x)};
    double y[3] = {units(c1->y), units(c2->y), units(to->y)};
    d.add({Outline::Piece::Kind::cubic, {x[0], x[1], x[2]}, {y[0], y[1], y[2]}},
          {{x[0], y[0]}, {x[1], y[1]}, {x[2], y[2]}});
    d.lastX = x[2];
    d.lastY = y[2];
    return 0;
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    // A quadratic piece as the cubic that draws the same curve; its points are the quadratic's.
    auto& d = *static_cast<Decomposer*>(user);
    double cx = units(control->x), cy = units(control->y), x = units(to->x), y = units(to->y);
    // Each cubic control point lies two thirds of the way from an end point to the quadratic's
    // control. With start 0, control 3 and end 9, x1 is 2 and x2 is 9 + 2/3 × (3 - 9) = 5.
    double x1 = d.lastX + 2.0 / 3.0 * (cx - d.lastX), y1 = d.lastY + 2.0 / 3.0 * (cy - d.lastY);
    double x2 = x + 2.0 / 3.0 * (cx - x), y2 = y + 2.0 / 3.0 * (cy - y);
    d.add({Outline::Piece::Kind::cubic, {x1, x2, x}, {y1, y2, y}}, {{cx, cy}, {x, y}});
    d.lastX = x;
    d.lastY = y;
    return 0;
}

// Appends the outline to the path, moved by (dx, dy); with `solidOnly`, without its counters.
void appendOutline(cairo_t* cr, const Outline& outline, double dx, double dy, bool solidOnly) {
    // Indexes of the contours to draw. The function only adds to the current path and leaves
    // filling to the caller, so draw can gather several glyphs and fill them together.
    std::vector<std::size_t> kept;
    if (solidOnly) {
        kept = solidContours(outline.points);
    } else {
        for (std::size_t i = 0; i < outline.contours.size(); ++i) kept.push_back(i);
    }
    for (std::size_t index : kept) {
        for (const auto& piece : outline.contours[index]) {
            switch (piece.kind) {
                case Outline::Piece::Kind::move:
                    cairo_move_to(cr, dx + piece.x[0], dy + piece.y[0]);
                    break;
                case Outline::Piece::Kind::line:
                    cairo_line_to(cr, dx + piece.x[0], dy + piece.y[0]);
                    break;
                case Outline::Piece::Kind::cubic:
                    cairo_curve_to(cr, dx + piece.x[0], dy + piece.y[0], dx + piece.x[1], dy + piece.y[1],
                                   dx + piece.x[2], dy + piece.y[2]);
                    break;
            }
        }
        cairo_close_path(cr);
    }
}

// A mask canvas of `width` × `height` points whose drawing coordinates have y pointing up.
struct Canvas {
    Cairo::RefPtr<Cairo::ImageSurface> surface;
    cairo_t* cr = nullptr;
    // Sizes are rounded up to whole pixels, so 18.5 points at scale 1 take 19. The transforms must
    // come in this order: with height 20 and scale 2, drawing y 0 lands on pixel row 40, the
    // bottom edge, and y 20 on row 0.
    Canvas(double width, double height, int scale) {
        surface = Cairo::ImageSurface::create(Cairo::Surface::Format::A8,
                                              static_cast<int>(std::ceil(width * scale)),
                                              static_cast<int>(std::ceil(height * scale)));
        cr = cairo_create(surface->cobj());
        cairo_scale(cr, scale, scale);
        cairo_translate(cr, 0, height);
        cairo_scale(cr, 1, -1);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
    }
    // Frees only the context; the surface lives on through the reference that the finished
    // GlyphImage holds.
    ~Canvas() { cairo_destroy(cr); }
};

std::filesystem::path fontFile() {
    return AppPaths::fromEnvironment().cacheHome() / "mirl" / "fonts" /
           std::filesystem::path(iconFontResource).filename();
}

}  // namespace

// Owns the FreeType and HarfBuzz handles along with the image cache. Size and weight are state of
// `face`, so each setSizeAndWeight call changes what the next shape call returns.
struct IconFont::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
    // Position of the weight axis within `axes`, not its tag; stays empty for a font without one.
    std::optional<FT_UInt> weightAxis;
    FT_MM_Var* axes = nullptr;
    BoundedCache<GlyphImageRef> images{glyphImageLimit};

    // Dependents go first: the HarfBuzz font holds a reference to the face, and the axes and face
    // belong to the library, which must close last. The null checks matter because shared() may
    // drop a Face that is only partly set up.
    ~Face() {
        if (font) hb_font_destroy(font);
        if (axes) FT_Done_MM_Var(library, axes);
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    bool setSizeAndWeight(double size, double weight) {
        // The size is in 1/64 point, so 12.5 is passed as 800. At 72 dpi a point equals a pixel,
        // which makes outline coordinates come out in points.
        if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64)), 72, 72) != 0)
            return false;
        if (axes && weightAxis) {
            // Setting coordinates replaces those of the whole design, so the other axes are filled
            // with their defaults. Values are 16.16 fixed point: weight 400 is stored as 26214400.
            // A weight outside the axis is clamped, so 900 on an axis ending at 700 gives 700.
            std::vector<FT_Fixed> coordinates(axes->num_axis);
            for (FT_UInt i = 0; i < axes->num_axis; ++i) coordinates[i] = axes->axis[i].def;
            double clamped = std::clamp(weight, axes->axis[*weightAxis].minimum / 65536.0,
                                        axes->axis[*weightAxis].maximum / 65536.0);
            coordinates[*weightAxis] = static_cast<FT_Fixed>(std::lround(clamped * 65536));
            FT_Set_Var_Design_Coordinates(face, axes->num_axis, coordinates.data());
        }
        // HarfBuzz keeps its own copy of the face's scale and variation settings; without this
        // call it would shape with the advances of the earlier size or weight.
        hb_ft_font_changed(font);
        return true;
    }

    // The outlines of the shaped text and where each one's origin lies; none when a character
    // is missing.
    std::optional<std::vector<std::pair<Outline, double>>> shape(std::string_view text, bool alternates) {
        // nextScalar moves i past the character it reads, hence no increment in the loop. Checking
        // before the buffer exists means the early return has nothing to free.
        for (std::size_t i = 0; i < text.size();)
            if (FT_Get_Char_Index(face, nextScalar(text, i)) == 0) return std::nullopt;
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0,
                           static_cast<int>(text.size()));
        hb_buffer_guess_segment_properties(buffer);
        // Turns on the font's feature "ss11" over the entire text, but it is handed to HarfBuzz
        // only when `alternates` is set.
        hb_feature_t stylisticSet{HB_TAG('s', 's', '1', '1'), 1, HB_FEATURE_GLOBAL_START,
                                  HB_FEATURE_GLOBAL_END};
        hb_shape(font, buffer, alternates ? &stylisticSet : nullptr, alternates ? 1 : 0);
        unsigned count = 0;
        hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        std::vector<std::pair<Outline, double>> glyphs;
        double pen = 0;
        for (unsigned i = 0; i < count; ++i) {
            // The offset shifts this glyph alone, while the advance moves the pen for those after
            // it. With a first advance of 640 and a second x_offset of 64, the second origin is 10
            // + 1 = 11.
            double origin = pen + units(positions[i].x_offset);
            pen += units(positions[i].x_advance);
            // After shaping, `codepoint` holds a glyph index rather than a character. The pen has
            // already moved, so a skipped glyph still leaves its space.
            if (infos[i].codepoint == 0) continue;  // the missing glyph
            if (FT_Load_Glyph(face, infos[i].codepoint, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0 ||
                face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
                continue;
            Outline outline;
            Decomposer decomposer{&outline};
            FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &decomposer);
            FT_BBox box;
            // The control box also covers off-curve control points, so it may be larger than the
            // curve but never cuts into it. A glyph without area, such as a space, is marked empty
            // and later left out of the ink box.
            FT_Outline_Get_CBox(&face->glyph->outline, &box);
            outline.empty = box.xMax <= box.xMin || box.yMax <= box.yMin;
            outline.box = {units(box.xMin), units(box.yMin), units(box.xMax - box.xMin),
                           units(box.yMax - box.yMin)};
            glyphs.emplace_back(std::move(outline), origin);
        }
        hb_buffer_destroy(buffer);
        return glyphs;
    }
};

IconFont* IconFont::shared() {
    // The initialiser runs once, and a failure is remembered too: later calls return null without
    // trying again.
    static std::unique_ptr<IconFont> font = []() -> std::unique_ptr<IconFont> {
        auto bytes = resourceBytes(iconFontResource);
        if (!bytes) return nullptr;
        // fontconfig registers files, so the font is kept where the user's caches are.
        std::filesystem::path file = fontFile();
        try {
            std::error_code error;
            // A missing file sets `error`, which leads to the write below; a FileError from
            // writing means no font.
            if (std::filesystem::file_size(file, error) != bytes->size() || error) {
                makeDirectory(file.parent_path(), 0700);
                writeFileAtomically(file, *bytes, 0600);
            }
        } catch (const FileError&) {
            return nullptr;
        }
        auto face = std::make_unique<Face>();
        if (FT_Init_FreeType(&face->library) != 0 ||
            FT_New_Face(face->library, file.c_str(), 0, &face->face) != 0)
            return nullptr;
        const char* postScript = FT_Get_Postscript_Name(face->face);
        std::string_view name = postScript ? postScript : "";
        // Accepts the exact PostScript name or that name followed by "-" and a suffix, as a named
        // style has; a longer name without the hyphen is refused. This comes before the fontconfig
        // registration, so an unexpected font is never registered.
        if (name != iconFontPostScriptName && !name.starts_with(std::string(iconFontPostScriptName) + "-"))
            return nullptr;
        FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(file.c_str()));
        // Fails for a font without variations; `axes` then stays null and setSizeAndWeight sets
        // the size alone.
        if (FT_Get_MM_Var(face->face, &face->axes) == 0) {
            for (FT_UInt i = 0; i < face->axes->num_axis; ++i)
                if (face->axes->axis[i].tag == FT_MAKE_TAG('w', 'g', 'h', 't')) face->weightAxis = i;
        }
        // HarfBuzz takes its own reference to the face, so ~Face must release both.
        face->font = hb_ft_font_create_referenced(face->face);
        return std::unique_ptr<IconFont>(new IconFont(std::move(face), std::string(iconFontFamily)));
    }();
    return font.get();
}

IconFont::IconFont(std::unique_ptr<Face> face, std::string family)
    : face_(std::move(face)), family_(std::move(family)) {}

// Defined here because the unique_ptr needs the complete Face to destroy it, and the header only
// declares that type.
IconFont::~IconFont() = default;

bool IconFont::contains(char32_t scalar) const { return FT_Get_Char_Index(face_->face, scalar) != 0; }

GlyphImageRef IconFont::image(std::string_view glyph, double size, std::optional<double> weight, bool filled,
                              bool trimmed, int scale) {
    if (!isDrawableGlyphSize(size) || glyph.empty() || containsPrivateUseCharacter(glyph)) return nullptr;
    // The resolved weight goes into the key, so asking for the automatic weight and for the same
    // number share one image. composite gets the unresolved `weight` instead, as it derives an
    // automatic one from its own smaller font size.
    double w = weight.value_or(automaticGlyphWeight(size));
    std::string key = glyphImageKey(glyph, size, w, filled, trimmed) + "@" + std::to_string(scale);
    if (const auto* cached = face_->images.find(key)) return *cached;
    GlyphImageRef image = isCompositeGlyph(glyph) ? composite(glyph, size, weight, scale)
                                                  : draw(glyph, size, w, filled, trimmed, scale);
    // Failures are not cached; the same request is tried afresh next time.
    if (!image) return nullptr;
    return face_->images.store(key, image);
}

// Works in two passes: first the union of the glyphs' ink boxes, then the drawing, shifted so that
// this union sits in the middle of the canvas.
GlyphImageRef IconFont::draw(std::string_view glyph, double size, double weight, bool filled, bool trimmed,
                             int scale) {
    if (!face_->setSizeAndWeight(size, weight)) return nullptr;
    auto glyphs = face_->shape(glyph, usesArrowAlternates(glyph));
    if (!glyphs) return nullptr;
    bool any = false;
    double left = 0, bottom = 0, right = 0, top = 0;
    for (const auto& [outline, origin] : *glyphs) {
        if (outline.empty) continue;
        double l = origin + outline.box.x, b = outline.box.y;
        double r = l + outline.box.width, t = b + outline.box.height;
        // The first box with ink replaces the zeros; merging with them would stretch the union to
        // the origin.
        if (!any) {
            left = l, bottom = b, right = r, top = t;
            any = true;
        } else {
            left = std::min(left, l), bottom = std::min(bottom, b), right = std::max(right, r),
            top = std::max(top, t);
        }
    }
    if (!any) return nullptr;
    GlyphBox ink{left, bottom, right - left, top - bottom};
    GlyphBox canvasBox = glyphCanvas(ink, size, trimmed);
    Canvas canvas(canvasBox.width, canvasBox.height, scale);
    // Moves the ink's centre to the canvas's. For a canvas 20 wide and ink from 3 to 13, dx is 10
    // - 8 = 2 and the ink ends up from 5 to 15.
    double dx = canvasBox.width / 2 - (ink.x + ink.width / 2);
    double dy = canvasBox.height / 2 - (ink.y + ink.height / 2);
    for (const auto& [outline, origin] : *glyphs) appendOutline(canvas.cr, outline, dx + origin, dy, filled);
    // Under the winding rule, contours that overlap in the same direction stay solid, while a
    // counter running the opposite way is still cut out.
    cairo_set_fill_rule(canvas.cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(canvas.cr);
    canvas.surface->flush();
    return std::make_shared<const GlyphImage>(GlyphImage{canvas.surface, canvasBox.width, canvasBox.height});
}

// Builds an icon from a single font glyph: an "i" inside a drawn circle, or two copies of an arrow
// for expand and collapse. The part is set smaller than `size`, and its automatic weight follows
// that smaller size.
GlyphImageRef IconFont::composite(std::string_view glyph, double size, std::optional<double> weight,
                                  int scale) {
    bool info = glyph == rawValue(MirlIcon::info);
    double fontSize = size * (info ? 0.85 : 0.7);
    if (!isDrawableGlyphSize(fontSize) ||
        !face_->setSizeAndWeight(fontSize, weight.value_or(automaticGlyphWeight(fontSize))))
        return nullptr;
    auto glyphs = face_->shape(info ? "i" : "\u2197", !info);
    // The layout below places exactly one glyph with ink; anything else yields no image.
    if (!glyphs || glyphs->size() != 1 || glyphs->front().first.empty) return nullptr;
    const Outline& outline = glyphs->front().first;
    const GlyphBox& b = outline.box;
    double side = size + 4;
    Canvas canvas(side, side, scale);
    double mid = side / 2;
    if (info) {
        cairo_set_line_width(canvas.cr, std::max(0.055 * size, 0.6));
        // The canvas is 4 points larger than the size, and the radius stops 3 short of its edge to
        // leave room for the stroke. Size 16 gives side 20, radius 7 and a line of 0.88.
        cairo_arc(canvas.cr, mid, mid, mid - 3, 0, 2 * std::numbers::pi);
        cairo_stroke(canvas.cr);
        appendOutline(canvas.cr, outline, mid - (b.x + b.width / 2), mid - (b.y + b.height / 2), false);
        cairo_fill(canvas.cr);
    } else {
        bool expand = glyph == rawValue(MirlIcon::expand);
        // k brings the arrow's longer side to 0.45 of the size, and d is each copy's distance from
        // the centre along both axes. At size 20 that is 9 and 4.6, with centres at (16.6, 7.4)
        // and (7.4, 16.6).
        double k = 0.45 * size / std::max(b.width, b.height);
        double d = 0.23 * size;
        auto copy = [&](double x, double y, bool turned) {
            cairo_save(canvas.cr);
            cairo_translate(canvas.cr, x, y);
            // With y pointing up a positive angle turns counterclockwise: an arrow pointing up
            // right comes out pointing up left, or down right with the extra half turn. For
            // expand, the lower right copy gets the half turn, so both point outwards; collapse
            // swaps them.
            cairo_rotate(canvas.cr, std::numbers::pi / 2 + (turned ? std::numbers::pi : 0));
            cairo_scale(canvas.cr, k, k);
            appendOutline(canvas.cr, outline, -(b.x + b.width / 2), -(b.y + b.height / 2), false);
            cairo_fill(canvas.cr);
            cairo_restore(canvas.cr);
        };
        copy(mid + d, mid - d, expand);
        copy(mid - d, mid + d, !expand);
    }
    canvas.surface->flush();
    return std::make_shared<const GlyphImage>(GlyphImage{canvas.surface, side, side});
}

}  // namespace mirl
