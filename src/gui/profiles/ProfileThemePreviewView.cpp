/*
 * Draws a miniature browser window with a caption below it, in one widget without children. The
 * picture depends on the inputs given to update() and on the state of playback_, which plays the
 * demonstration while the widget is mapped and asks for a redraw at each change. snapshot_vfunc
 * paints from back to front through a Painter made for that frame: the window's surface, the
 * titlebar row, the page, the sidebar, the floating panel, and then the outline and the caption.
 * Positions are worked out in points from the width, the input height and the settings in effect.
 */
#include "gui/profiles/ProfileThemePreviewView.h"

#include <gtk/gtk.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/snapshot.h>
#include <pangomm/layout.h>

#include <algorithm>
#include <cmath>

#include "core/icons/MirlIcon.h"
#include "core/model/ProfileColor.h"
#include "core/sites/IconGlyphs.h"
#include "core/ui/ChromePalette.h"
#include "core/ui/WindowSurface.h"
#include "gui/sites/DrawnIcons.h"
#include "gui/sites/IconFont.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

namespace Preview = ProfileThemePreview;

namespace preview_drawing {

// The caption's height and gap are used both in measure_vfunc, which reserves the room, and in
// snapshot_vfunc, which places the text there.
constexpr double captionHeight = 18;
constexpr double captionGap = 7;
// The page starts at this width while the sidebar is shown. The sidebar's offset when collapsed,
// -112, has to stay larger than this to carry it fully past the left edge.
constexpr double sidebarWidth = 96;

GdkRGBA previewColor(const RgbaColor& color, double alpha = 1) {
    return {static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue),
            static_cast<float>(color.alpha * alpha)};
}

// Drawing in points on one snapshot: rounded fills, circles, one-line texts and icons of the
// icon font, each in a colour.
class Painter {
public:
    // Holds the snapshot and the widget without owning them, so a Painter is good for a single
    // snapshot call.
    Painter(GtkSnapshot* snapshot, Gtk::Widget& widget) : snapshot_(snapshot), widget_(widget) {}

    void fill(double x, double y, double width, double height, double radius, const GdkRGBA& color) {
        // Sizes worked out from a narrow window can reach zero; such a shape is skipped.
        if (width <= 0 || height <= 0) return;
        auto shape = rounded(x, y, width, height, radius);
        // A colour node is a plain rectangle, so the rounded corners come from a clip around it.
        // The clip must be popped again, or it would also cut what is drawn next.
        gtk_snapshot_push_rounded_clip(snapshot_, &shape);
        gtk_snapshot_append_color(snapshot_, &color, &shape.bounds);
        gtk_snapshot_pop(snapshot_);
    }
    void circle(double cx, double cy, double diameter, const GdkRGBA& color) {
        fill(cx - diameter / 2, cy - diameter / 2, diameter, diameter, diameter / 2, color);
    }
    // The 1-point line lies inside the given rectangle, so a border with the same numbers as a
    // fill covers the fill's edge.
    void border(double x, double y, double width, double height, double radius, const GdkRGBA& color) {
        auto shape = rounded(x, y, width, height, radius);
        const float widths[] = {1, 1, 1, 1};
        const GdkRGBA colors[] = {color, color, color, color};
        gtk_snapshot_append_border(snapshot_, &shape, widths, colors);
    }
    // The text's width; drawn with its top at y, cut at `maxWidth` when given.
    double text(const std::string& text, double x, double centerY, double size, const GdkRGBA& color,
                double maxWidth = 0, bool medium = false) {
        auto layout = widget_.create_pango_layout(text);
        Pango::FontDescription font;
        // An absolute size doesn't follow the desktop's text scaling, which keeps the words in
        // proportion to the boxes placed by hand around them. The family isn't set and comes from
        // the widget's context.
        font.set_absolute_size(size * PANGO_SCALE);
        if (medium) font.set_weight(Pango::Weight::MEDIUM);
        layout->set_font_description(font);
        // Zero or less means no cut, so a caller that wants one must pass a positive width. At the
        // minimum width of 180 the titlebar's field is 90 points wide and leaves 82 for its text.
        if (maxWidth > 0) {
            layout->set_width(static_cast<int>(maxWidth * PANGO_SCALE));
            layout->set_ellipsize(Pango::EllipsizeMode::END);
        }
        int width = 0, height = 0;
        layout->get_pixel_size(width, height);
        // centerY is the middle of the laid-out text, not its top: a layout 9 pixels high with
        // centerY 10 starts at 5.5.
        graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(centerY - height / 2.0));
        gtk_snapshot_save(snapshot_);
        gtk_snapshot_translate(snapshot_, &at);
        gtk_snapshot_append_layout(snapshot_, layout->gobj(), &color);
        gtk_snapshot_restore(snapshot_);
        return width;
    }
    // An icon of the set in a (size + 2)-point box whose left edge is x, centred on centerY.
    void icon(MirlIcon icon, double x, double centerY, double size, const GdkRGBA& color,
              std::optional<double> weight = std::nullopt) {
        auto* font = IconFont::shared();
        const int scale = widget_.get_scale_factor();
        // Three sources are tried in order: the icon font's mask, mirl's own drawing, then the
        // desktop's symbolic icon. A missing font, a null image and an image without size lead
        // alike to the next source.
        auto image = font ? font->image(rawValue(icon), size, weight, false, isTrimmedIcon(icon, size), scale) : nullptr;
        const double frame = size + 2;
        if ((!image || image->width <= 0 || image->height <= 0) && hasDrawnIcon(icon)) {
            graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(x), static_cast<float>(centerY - frame / 2),
                                                        static_cast<float>(frame), static_cast<float>(frame));
            cairo_t* cr = gtk_snapshot_append_cairo(snapshot_, &bounds);
            // Moves the origin to the box's top left corner, from where drawIcon works within
            // `frame`.
            cairo_translate(cr, x, centerY - frame / 2);
            cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
            drawIcon(cr, icon, size, frame, iconStrokeWidth(size, weight.value_or(automaticGlyphWeight(size))));
            cairo_destroy(cr);
            return;
        }
        if (!image || image->width <= 0 || image->height <= 0) {
            // Glyphs neither the font nor mirl draws come from the desktop's symbolic icons, as elsewhere.
            const int point = static_cast<int>(std::max(size - 2, 1.0));
            auto theme = Gtk::IconTheme::get_for_display(widget_.get_display());
            auto paintable = theme->lookup_icon(std::string(symbolicIconName(icon)), point, scale,
                                                widget_.get_direction(), Gtk::IconLookupFlags::FORCE_SYMBOLIC);
            if (!paintable) return;
            // A symbolic icon can use separate colours for its foreground, error, warning and
            // success parts; giving the same one four times keeps the glyph in a single colour.
            GdkRGBA colors[4] = {color, color, color, color};
            // The themed icon is drawn 2 points smaller than `size` and centred in the same box:
            // for size 7 the box is 9 and the icon 5, so it starts 2 points in from x.
            graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(x + (frame - point) / 2),
                                                      static_cast<float>(centerY - point / 2.0));
            gtk_snapshot_save(snapshot_);
            gtk_snapshot_translate(snapshot_, &at);
            gtk_symbolic_paintable_snapshot_symbolic(GTK_SYMBOLIC_PAINTABLE(paintable->gobj()), GDK_SNAPSHOT(snapshot_),
                                                     point, point, colors, 4);
            gtk_snapshot_restore(snapshot_);
            return;
        }
        // Scales the glyph up or down to touch the box on its tighter side, with its proportions
        // kept. An 18 by 12 image in a 9-point box gets a factor of 0.5 and is drawn 9 by 6.
        const double fit = std::min(frame / image->width, frame / image->height);
        const double w = image->width * fit, h = image->height * fit;
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(x), static_cast<float>(centerY - frame / 2),
                                                    static_cast<float>(frame), static_cast<float>(frame));
        cairo_t* cr = gtk_snapshot_append_cairo(snapshot_, &bounds);
        cairo_translate(cr, x + (frame - w) / 2, centerY - h / 2);
        // The mask is taken to hold `scale` pixels for each point, so the factor is divided by it:
        // a fit of 0.5 becomes 0.25 at a display scale of 2. Without this, icons would grow with
        // the display scale.
        cairo_scale(cr, w / image->width / scale, h / image->height / scale);
        cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
        // The mask gives just the coverage and the source set above gives the colour, so one mask
        // serves any colour.
        cairo_mask_surface(cr, image->mask->cobj(), 0, 0);
        // The snapshot hands out the cairo context with a reference, which has to be released
        // here, as on the path above.
        cairo_destroy(cr);
    }
    // Each pushClip needs its own pop(), in reverse order with other pushes on the snapshot such
    // as the page's blur.
    void pushClip(double x, double y, double width, double height, double radius) {
        auto shape = rounded(x, y, width, height, radius);
        gtk_snapshot_push_rounded_clip(snapshot_, &shape);
    }
    void pop() { gtk_snapshot_pop(snapshot_); }
    GtkSnapshot* snapshot() { return snapshot_; }

private:
    // Clamps negative sizes to zero, which matters for border() and pushClip(), as they don't
    // check their sizes the way fill() does.
    static GskRoundedRect rounded(double x, double y, double width, double height, double radius) {
        GskRoundedRect rect;
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(x), static_cast<float>(y),
                                                    static_cast<float>(std::max(width, 0.0)),
                                                    static_cast<float>(std::max(height, 0.0)));
        gsk_rounded_rect_init_from_rect(&rect, &bounds, static_cast<float>(radius));
        return rect;
    }

    GtkSnapshot* snapshot_;
    Gtk::Widget& widget_;
};

// The three window controls, each 5 points with 3 between; coloured on a titlebar row, grey in
// the sidebar's row. Their width.
double windowControls(Painter& paint, double x, double centerY, bool grey, const GdkRGBA& primary) {
    const GdkRGBA colors[] = {{1, 0.37f, 0.34f, 0.7f}, {1, 0.74f, 0.18f, 0.7f}, {0.16f, 0.79f, 0.25f, 0.7f}};
    for (int i = 0; i < 3; ++i) {
        GdkRGBA color = grey ? GdkRGBA{primary.red, primary.green, primary.blue, 0.28f} : colors[i];
        // The centres lie at 2.5, 10.5 and 18.5 from x, so the last circle ends at 21, the width
        // returned below.
        paint.circle(x + 2.5 + i * 8, centerY, 5, color);
    }
    return 21;
}

}  // namespace preview_drawing

using namespace preview_drawing;

ProfileThemePreviewView::ProfileThemePreviewView(MainQueue& queue) : playback_(queue) {
    set_name("profile-theme-preview");
    set_can_target(false);
    set_focusable(false);
    set_hexpand(true);
    // The role is set before announce() because GTK takes it only until the widget's accessible
    // context is realized.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_IMG, nullptr);
    // The handler captures `this` in a lambda, which sigc++ doesn't track, so the connection is
    // kept for the destructor to cut.
    changed_ = playback_.changed.connect([this](PreviewPlayback::Motion) {
        announce();
        queue_draw();
    });
    // Reads inputs_ at the time of mapping, so inputs that came in while the widget was hidden are
    // the ones played. Unmapping stops playback, and no steps run for a picture out of sight.
    signal_map().connect([this] { playback_.play({inputs_.demonstration, inputs_.reduceMotion}); });
    signal_unmap().connect([this] { playback_.stop(); });
    announce();
}

ProfileThemePreviewView::~ProfileThemePreviewView() { changed_.disconnect(); }

// The early return keeps repeated calls with the same inputs from touching playback. While
// unmapped, play() is left to the map handler. announce() follows play() because the status text
// depends on the playback state, and only a new height calls for a new layout.
void ProfileThemePreviewView::update(const Inputs& inputs) {
    if (inputs == inputs_) return;
    const bool resized = inputs.height != inputs_.height;
    inputs_ = inputs;
    if (get_mapped()) playback_.play({inputs_.demonstration, inputs_.reduceMotion});
    announce();
    if (resized) queue_resize();
    queue_draw();
}

// Serves both the caption and the accessible description, so the two say the same.
std::string ProfileThemePreviewView::statusText() const {
    return Preview::statusText(inputs_.dark, inputs_.demonstration, playback_.state().demoEnabled);
}

void ProfileThemePreviewView::announce() {
    const auto label = Preview::accessibilityLabel(inputs_.dark);
    // Kept in a local, like the label, so that the characters live until the call below has read
    // them.
    const auto value = statusText();
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(),
                                   GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, value.c_str(), -1);
}

// The height doesn't depend on the width. For an input height of 186 it is 186 + 7 + 18 = 211,
// rounded up when the input height has a fraction.
void ProfileThemePreviewView::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                            int& minimumBaseline, int& naturalBaseline) const {
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        minimum = 180;
        natural = 240;
    } else {
        minimum = natural = static_cast<int>(std::ceil(inputs_.height + captionGap + captionHeight));
    }
    minimumBaseline = naturalBaseline = -1;
}

void ProfileThemePreviewView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef) {
    // The window's height comes from the inputs, not from get_height(), which also covers the
    // caption and any extra room the parent gives.
    const double width = get_width(), height = inputs_.height;
    if (width <= 0 || height <= 0) return;
    Painter paint(snapshotRef->gobj(), *this);
    const bool dark = inputs_.dark;
    // Read once, so that the parts of one frame show the same step of the demonstration.
    const auto state = playback_.state();
    const auto effective = Preview::effectiveSettings(inputs_.settings, inputs_.demonstration, state.demoEnabled);
    const float ink = dark ? 1.f : 0.f;
    const GdkRGBA primary{ink, ink, ink, 1};
    const GdkRGBA secondary{ink, ink, ink, 0.5f};
    const RgbaColor surface = ProfileColor::windowTint(inputs_.color, dark, inputs_.strength);
    const GdkRGBA tint = previewColor(inputs_.color);

    // Cuts everything up to the matching pop() to the window's rounded shape, including the
    // sidebar while it is slid out to the left.
    paint.pushClip(0, 0, width, height, 10);
    // What lies behind a see-through window: the desktop's ground, plain here.
    if (WindowSurface::translucent(inputs_.transparency, false)) {
        const GdkRGBA behind = dark ? GdkRGBA{0.2f, 0.22f, 0.27f, 1} : GdkRGBA{0.93f, 0.94f, 0.97f, 1};
        paint.fill(0, 0, width, height, 0, behind);
    }
    // Painted with the opacity for this transparency, which lets the ground filled above show
    // through.
    paint.fill(0, 0, width, height, 0, previewColor(surface, WindowSurface::surfaceOpacity(inputs_.transparency, false)));

    double top = 0;
    if (!effective.sidebarOnlyTitlebar) {
        // The titlebar row: coloured controls, back, forward and reload, the address field, plus.
        const double cy = 10;
        // The controls take 21 points from 6, so the first icon starts at 32. Each icon is a
        // 9-point box with a gap of 3, which puts the others at 44 and 56 and the field at 70.
        double x = 6 + windowControls(paint, 6, cy, false, primary) + 5;
        for (auto icon : {MirlIcon::back, MirlIcon::forward, MirlIcon::reload}) {
            paint.icon(icon, x, cy, 7, primary);
            x += 9 + 3;
        }
        x += 2;
        // Leaves 20 points on the right for the gap of 5, the 9-point plus and the margin of 6: a
        // width of 240 gives a field of 150.
        const double fieldWidth = std::max(width - 6 - 9 - 5 - x, 0.0);
        paint.fill(x, cy - 6, fieldWidth, 12, 4, {1, 1, 1, 0.15f});
        paint.text("search or surf…", x + 4, cy, 7, secondary, fieldWidth - 8);
        paint.icon(MirlIcon::plus, width - 6 - 9, cy, 7, primary);
        top = 20;
    }
    const double bodyHeight = height - top;
    const double inset = Preview::pageInset(effective, state.sidebarCollapsed);
    const bool blurred = Preview::pageBlurred(state, effective, inputs_.reduceMotion);

    // The page: its ground and a start page, inset beside the sidebar.
    {
        // Beside a visible sidebar the page starts right at its edge, with the inset on the other
        // three sides. With a width of 240 and an inset of 4, say, it is 140 wide from x 96, and
        // 232 wide from x 4 once the sidebar is collapsed.
        const double left = (state.sidebarCollapsed ? 0 : sidebarWidth) + (state.sidebarCollapsed ? inset : 0);
        const double x = left, y = top + inset, w = std::max(width - left - inset, 0.0), h = std::max(bodyHeight - 2 * inset, 0.0);
        const double level = dark ? 0.09 : 1.0;
        // Pushed before the page's clip, so the page's edges are blurred too; the pops below run
        // in the opposite order.
        if (blurred) gtk_snapshot_push_blur(paint.snapshot(), 2);
        paint.pushClip(x, y, w, h, inset != 0 ? 6 : 0);
        paint.fill(x, y, w, h, 0, previewColor(greyColor(level)));
        const double tile = dark ? 0.15 : 0.92;
        const double contentWidth = std::max(w - 24, 0.0);
        // The height of the icon, the field and the tiles with two gaps of 9, 86 in all, used to
        // centre them. A page 166 high starts its icon 40 points down.
        const double stack = 22 + 9 + 24 + 9 + 22;
        double cy = y + h / 2 - stack / 2;
        paint.icon(MirlIcon::sparkle, x + w / 2 - 11, cy + 11, 20, tint);
        cy += 22 + 9;
        paint.fill(x + 12, cy, contentWidth, 24, 5, previewColor(greyColor(tile), 0.5));
        paint.text("search or surf…", x + 19, cy + 12, 8, secondary, contentWidth - 14);
        cy += 24 + 9;
        // Three tiles share the width left by two gaps of 5.
        const double tileWidth = std::max((contentWidth - 10) / 3, 0.0);
        for (int i = 0; i < 3; ++i) paint.fill(x + 12 + i * (tileWidth + 5), cy, tileWidth, 22, 4, previewColor(greyColor(tile)));
        paint.pop();
        if (blurred) gtk_snapshot_pop(paint.snapshot());
    }

    // The sidebar, slid out of sight while collapsed.
    {
        const double pad = Preview::sidebarPadding(height), spacing = Preview::sidebarSpacing(height);
        // With a padding of 6, say, the content is 84 wide. Collapsed, it then runs from -106 to
        // -22, outside the window's clip, so it needs no check of its own.
        const double x0 = (state.sidebarCollapsed ? -112 : 0) + pad, inner = sidebarWidth - 2 * pad;
        double y = top + pad;
        // The toolbar row.
        double cy = y + 6;
        if (effective.sidebarOnlyTitlebar) windowControls(paint, x0, cy, true, primary);
        // Two 9-point boxes with 3 between them make the 21, so reload ends at the content's right
        // edge.
        paint.icon(MirlIcon::back, x0 + inner - 21, cy, 7, primary);
        paint.icon(MirlIcon::reload, x0 + inner - 9, cy, 7, primary);
        y += 12 + spacing;
        // The address field.
        paint.fill(x0, y, inner, 17, 4, {1, 1, 1, dark ? 0.08f : 0.18f});
        paint.icon(MirlIcon::globe, x0 + 4, y + 8.5, 7, primary);
        paint.text("search or surf…", x0 + 16, y + 8.5, 7, primary, inner - 20);
        y += 17 + spacing;
        // Favourites: two rows of three.
        const MirlIcon favorites[] = {MirlIcon::sparkle, MirlIcon::favorite, MirlIcon::book,
                                      MirlIcon::globe,   MirlIcon::folder,   MirlIcon::music};
        const double cell = (inner - 6) / 3;
        for (int i = 0; i < 6; ++i) {
            // The remainder gives the column and the whole division the row: i = 4 is the second
            // cell of the second row. The step of 19 is a 16-point cell and a gap of 3.
            const double cx = x0 + (i % 3) * (cell + 3), cyCell = y + (i / 3) * 19;
            paint.fill(cx, cyCell, cell, 16, 4, {ink, ink, ink, 0.05f});
            paint.icon(favorites[i], cx + cell / 2 - 5.5, cyCell + 8, 9, primary);
        }
        y += 16 * 2 + 3 + spacing;
        // "new tab".
        paint.icon(MirlIcon::plus, x0, y + 3 + 5, 8, secondary);
        paint.text("new tab", x0 + 13, y + 3 + 5, 7, secondary);
        y += 13 + spacing;
        // The selected tab on its highlight.
        paint.fill(x0, y, inner, 18, 4, previewColor(Preview::selectedTabHighlight(surface, dark)));
        paint.icon(MirlIcon::globe, x0 + 4, y + 9, 8, primary);
        paint.text("mirl", x0 + 17, y + 9, 7, primary);
        // The profile bar at the bottom.
        const double barY = height - pad - 6;
        paint.icon(MirlIcon::tray, x0, barY, 8, primary, 100.0);
        paint.icon(MirlIcon::extensionPuzzle, x0 + inner - 10, barY, 8, primary);
        // Measures the name first, at the size text() will use below, so that the name, the gap of
        // 3 and the 10-point mark are centred as one group. A name 24 wide makes 37, which starts
        // 18.5 left of the middle.
        auto layout = create_pango_layout("personal");
        Pango::FontDescription font;
        font.set_absolute_size(7 * PANGO_SCALE);
        layout->set_font_description(font);
        int nameWidth = 0, nameHeight = 0;
        layout->get_pixel_size(nameWidth, nameHeight);
        const double nameX = x0 + inner / 2 - (nameWidth + 3 + 10) / 2.0;
        paint.text("personal", nameX, barY, 7, primary);
        paint.fill(nameX + nameWidth + 3, barY - 1, 10, 2, 1, tint);
    }

    if (inputs_.demonstration == AppearancePreviewOption::wonderbarTint) {
        // The floating address panel, with a trace of the profile colour when its tint is on.
        const double panelWidth = std::min(200.0, width - 24), panelHeight = 76;
        // Drawn after the page and the sidebar, so it lies on top of both. A 240-point window
        // gives the full width of 200 from x 20; at 180 the panel shrinks to 156, with 12 on each
        // side.
        const double x = (width - panelWidth) / 2, y = (height - panelHeight) / 2;
        GskRoundedRect panel;
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(x), static_cast<float>(y),
                                                    static_cast<float>(panelWidth), static_cast<float>(panelHeight));
        gsk_rounded_rect_init_from_rect(&panel, &bounds, 7);
        const GdkRGBA shadow{0, 0, 0, 0.16f};
        // An outset shadow is drawn just outside the outline, so it doesn't darken the panel where
        // its fill is translucent.
        gtk_snapshot_append_outset_shadow(paint.snapshot(), &panel, &shadow, 0, 3, 0, 8);
        const RgbaColor control = greyColor(dark ? 0.12 : 1);
        paint.fill(x, y, panelWidth, panelHeight, 7,
                   previewColor(control, WindowSurface::surfaceOpacity(inputs_.transparency, false)));
        // With the tint off the alpha is 0 and the panel keeps its plain colour. The panel itself
        // is shown for the whole demonstration, so the change can be seen on it.
        paint.fill(x, y, panelWidth, panelHeight, 7, previewColor(inputs_.color, effective.tintWonderbar ? 0.08 : 0));
        paint.border(x, y, panelWidth, panelHeight, 7, {ink, ink, ink, 0.08f});
        double cy = y + 10 + 6;
        paint.icon(MirlIcon::search, x + 10, cy, 9, primary);
        paint.text("search or surf…", x + 26, cy, 8, primary, panelWidth - 60);
        paint.text("esc", x + panelWidth - 26, cy, 8, secondary);
        cy += 12;
        paint.fill(x + 10, cy, panelWidth - 20, 1, 0, {ink, ink, ink, 0.1f});
        cy += 10;
        paint.icon(MirlIcon::globe, x + 10, cy, 9, primary);
        paint.text("mirl", x + 26, cy, 8, primary);
        paint.text("↵", x + panelWidth - 20, cy, 8, secondary);
        cy += 19;
        paint.icon(MirlIcon::search, x + 10, cy, 9, primary);
        paint.text("search the web", x + 26, cy, 8, secondary);
    }
    // Ends the window's clip before the outline and the caption; the caption lies below the window
    // and would otherwise be cut away.
    paint.pop();
    paint.border(0, 0, width, height, 10, {ink, ink, ink, 0.1f});

    // The caption, in the widget's own scheme rather than the forced one.
    const Gdk::RGBA text = get_style_context()->get_color();
    // Centres the text in the room measure_vfunc reserves below the window: for a height of 186
    // its middle is at 202. A status longer than the widget is wide ends in an ellipsis.
    paint.text(statusText(), 0, height + captionGap + captionHeight / 2, 11,
               {text.get_red(), text.get_green(), text.get_blue(), text.get_alpha() * 0.6f}, width);
}

}  // namespace mirl
