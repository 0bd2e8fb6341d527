/*
 * Draws icons and short glyph texts as widgets, and holds the styling and accessibility helpers
 * they share. An icon tries the font's mask, then a drawn picture, then the desktop theme's
 * symbolic icon; glyph text falls back to a Pango layout instead. Both constructors go through
 * prepareIconView, which installs the CSS, registers the font and connects the redraw on a style
 * change. Colours and the scale factor are read at each snapshot, so nothing drawn is kept in the
 * widget.
 */
#include "gui/sites/TarnveldIcon.h"

#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>
#include <sigc++/adaptors/track_obj.h>

#include <cmath>
#include <numbers>
#include <set>

#include "core/base/Resources.h"
#include "core/base/UserDefaults.h"
#include "core/sites/IconGlyphs.h"
#include "gui/sites/ChromeSettings.h"
#include "gui/sites/DrawnIcons.h"
#include "gui/sites/IconFont.h"

namespace mirl {

namespace {

// Paints a glyph mask into `frameWidth` × `frameHeight` points at the widget's centre.
void paintMask(GtkSnapshot* snapshot, const GlyphImage& image, int width, int height, double frameWidth,
               double frameHeight, int scale, const Gdk::RGBA& color, bool quarterTurn) {
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
    cairo_translate(cr, (width - frameWidth) / 2, (height - frameHeight) / 2);
    // Turns about the frame's centre, by moving it to the origin and back. Here y points down, so
    // the positive angle is clockwise.
    if (quarterTurn) {
        cairo_translate(cr, frameWidth / 2, frameHeight / 2);
        cairo_rotate(cr, std::numbers::pi / 2);
        cairo_translate(cr, -frameWidth / 2, -frameHeight / 2);
    }
    // Maps mask pixels to the frame, each axis on its own. A 20-point mask at scale 2 is 40 pixels
    // wide; in an 18-point frame the factor is 18 / 20 / 2 = 0.45, and 40 × 0.45 = 18. A caller
    // that wants proportions kept must pass a frame of the same shape.
    cairo_scale(cr, frameWidth / image.width / scale, frameHeight / image.height / scale);
    cairo_set_source_rgba(cr, color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
    cairo_mask_surface(cr, image.mask->cobj(), 0, 0);
    cairo_destroy(cr);
}

}  // namespace

void installIconStyles() {
    static bool installed = false;
    auto display = Gdk::Display::get_default();
    // The flag is set only once a display exists, so a call made before that does not use up the
    // one installation.
    if (installed || !display) return;
    installed = true;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(resourceBytes("css/icons.css").value_or(""));
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    IconFont::shared();  // registers the font before any text asks for it
}

void installStyleSheet(const std::string& resource) {
    static std::set<std::string> installed;
    auto display = Gdk::Display::get_default();
    // The display is tested before the insert, so a resource is not marked as installed while
    // there is nowhere to install it.
    if (!display || !installed.insert(resource).second) return;
    // Must come first: both providers have the same priority, and GTK lets the one added later
    // win.
    installIconStyles();
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(resourceBytes(resource).value_or(""));
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   label.c_str(), -1);
}

void setTooltipBeforeShown(Gtk::Widget& widget, const std::string& text) {
    // Remembered so that a widget its owner had hidden stays hidden afterwards.
    const bool visible = widget.get_visible();
    widget.set_visible(false);
    widget.set_tooltip_text(text);
    widget.set_visible(visible);
}

void hideFromAccessibility(Gtk::Widget& widget) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

void prepareIconView(Gtk::Widget& widget, UserDefaults* defaults) {
    installIconStyles();
    hideFromAccessibility(widget);
    widget.set_can_target(false);
    if (defaults)
        defaults->changed().connect(sigc::track_obj(
            [&widget](const std::string& key) {
                if (key == iconStyleKey) widget.queue_draw();
            },
            widget));
    else
        ChromeSettings::shared().iconStyleChanged().connect(
            sigc::track_obj([&widget] { widget.queue_draw(); }, widget));
}

UserDefaults* iconStyleDefaults(UserDefaults* own) { return own ? own : ChromeSettings::shared().defaults(); }

TarnveldIcon::TarnveldIcon(MirlIcon icon, double size, std::optional<double> weight, bool filled,
                           UserDefaults* defaults)
    : icon_(icon), size_(size), weight_(weight), filled_(filled), defaults_(defaults) {
    prepareIconView(*this, defaults_);
}

void TarnveldIcon::setWeight(std::optional<double> weight) {
    // An unchanged value causes no redraw. A changed one needs no new layout either, since the
    // measured size depends on size_ alone.
    if (weight == weight_) return;
    weight_ = weight;
    queue_draw();
}

void TarnveldIcon::setIcon(MirlIcon icon) {
    if (icon == icon_) return;
    icon_ = icon;
    queue_draw();
}

TarnveldIcon* makeSmallCross() { return Gtk::make_managed<TarnveldIcon>(MirlIcon::close, 16, 500); }

bool TarnveldIcon::systemStyle() const {
    UserDefaults* defaults = iconStyleDefaults(defaults_);
    // With no defaults to ask, the answer is false and mirl's own pictures are used.
    return defaults && prefersSystemSymbols(*defaults);
}

bool TarnveldIcon::showsGlyph() const {
    if (systemStyle()) return false;
    auto* font = IconFont::shared();
    // Goes through the same choices as snapshot_vfunc and must stay in step with it. Scale 1 is
    // enough, as only the existence of an image matters here.
    return (font && font->image(rawValue(icon_), size_, weight_, filled_, isTrimmedIcon(icon_, size_), 1)) ||
           hasDrawnIcon(icon_);
}

Gtk::SizeRequestMode TarnveldIcon::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void TarnveldIcon::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                 int& naturalBaseline) const {
    // Rounded up to whole points: size 12.5 requests 15, and the snapshot centres its 14.5-point
    // frame in that.
    minimum = natural = static_cast<int>(std::ceil(size_ + 2));
    minimumBaseline = naturalBaseline = -1;
}

void TarnveldIcon::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    int width = get_width();
    int height = get_height();
    double frame = size_ + 2;
    Gdk::RGBA color = get_style_context()->get_color();
    int scale = get_scale_factor();
    if (!systemStyle()) {
        if (auto* font = IconFont::shared()) {
            // A null image, for example when the font lacks the glyph, falls through to the drawn
            // picture and then to the theme.
            if (auto image = font->image(rawValue(icon_), size_, weight_, filled_,
                                         isTrimmedIcon(icon_, size_), scale)) {
                bool turned = icon_ == MirlIcon::disclosureDown || icon_ == MirlIcon::disclosureUp;
                paintMask(snapshot->gobj(), *image, width, height, frame, frame, scale, color, turned);
                return;
            }
        }
        if (hasDrawnIcon(icon_)) {
            graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
            cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &bounds);
            cairo_translate(cr, (width - frame) / 2, (height - frame) / 2);
            cairo_set_source_rgba(cr, color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
            // Without a weight of its own, the stroke follows the automatic weight the font's
            // glyph would have at this size.
            drawIcon(cr, icon_, size_, frame, iconStrokeWidth(size_, weight_.value_or(automaticGlyphWeight(size_))));
            cairo_destroy(cr);
            return;
        }
    }
    // The desktop's symbolic icon, recoloured like text.
    int point = static_cast<int>(std::max(size_ - 2, 1.0));
    auto theme = Gtk::IconTheme::get_for_display(get_display());
    auto paintable = theme->lookup_icon(std::string(symbolicIconName(icon_)), point, scale, get_direction(),
                                        Gtk::IconLookupFlags::FORCE_SYMBOLIC);
    if (!paintable) return;
    // GTK reads these by position: foreground, error, warning, success. Only the first follows the
    // widget's text colour.
    GdkRGBA colors[4] = {*color.gobj(), {0.8f, 0.1f, 0.1f, 1}, {0.9f, 0.6f, 0.1f, 1}, {0.2f, 0.6f, 0.3f, 1}};
    graphene_point_t offset = GRAPHENE_POINT_INIT(static_cast<float>((width - point) / 2.0),
                                                  static_cast<float>((height - point) / 2.0));
    // Save and restore keep the translation from reaching whatever is drawn into the snapshot
    // afterwards.
    gtk_snapshot_save(snapshot->gobj());
    gtk_snapshot_translate(snapshot->gobj(), &offset);
    gtk_symbolic_paintable_snapshot_symbolic(GTK_SYMBOLIC_PAINTABLE(paintable->gobj()),
                                             GDK_SNAPSHOT(snapshot->gobj()), point, point, colors, 4);
    gtk_snapshot_restore(snapshot->gobj());
}

EmojiIcon::EmojiIcon(std::string glyph, double size) : glyph_(std::move(glyph)), size_(size) {
    // Null makes the view follow the shared chrome settings for its redraws.
    prepareIconView(*this, nullptr);
}

void EmojiIcon::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                              int& naturalBaseline) const {
    minimum = natural = static_cast<int>(std::ceil(size_ + 2));
    minimumBaseline = naturalBaseline = -1;
}

void EmojiIcon::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    int width = get_width();
    int height = get_height();
    double frame = size_ + 2;
    int scale = get_scale_factor();
    auto* font = IconFont::shared();
    // A missing font and a glyph the font cannot draw both give null and lead to the text layout
    // below.
    if (auto image = font ? font->image(glyph_, size_, std::nullopt, false, false, scale) : nullptr) {
        // Scaled to fit, proportions kept.
        double fit = std::min(frame / image->width, frame / image->height);
        paintMask(snapshot->gobj(), *image, width, height, image->width * fit, image->height * fit, scale,
                  get_style_context()->get_color(), false);
        return;
    }
    auto layout = create_pango_layout(glyph_);
    Pango::FontDescription description;
    // An absolute size is not multiplied by the font resolution, so the text keeps to size_ like
    // the mask does. Pango counts in 1/1024 units: 16 becomes 16384.
    description.set_absolute_size(size_ * PANGO_SCALE);
    layout->set_font_description(description);
    int textWidth = 0;
    int textHeight = 0;
    layout->get_pixel_size(textWidth, textHeight);
    graphene_point_t offset = GRAPHENE_POINT_INIT(static_cast<float>((width - textWidth) / 2.0),
                                                  static_cast<float>((height - textHeight) / 2.0));
    gtk_snapshot_save(snapshot->gobj());
    gtk_snapshot_translate(snapshot->gobj(), &offset);
    // Colour glyphs keep their own colours; plain ones take the text's colour, readable on
    // light and dark themes alike.
    Gdk::RGBA color = get_style_context()->get_color();
    gtk_snapshot_append_layout(snapshot->gobj(), layout->gobj(), color.gobj());
    gtk_snapshot_restore(snapshot->gobj());
}

}  // namespace mirl
