/*
 * Supplies menu code with a text-measuring function and the font family to give it, using a Pango
 * layout that belongs to no widget.
 */
#include "gui/app/MenuTextMeasure.h"

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <memory>

#include "platform/GLibHandle.h"

namespace mirl {

TextMeasure pangoTextMeasure(const std::string& family) {
    auto context = GObjectRef<PangoContext>::adopt(pango_font_map_create_context(pango_cairo_font_map_get_default()));
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, family.c_str());
    // An absolute size is in device units, so the screen's font resolution doesn't scale it.
    pango_font_description_set_absolute_size(font, 13 * PANGO_SCALE);
    auto layout = GObjectRef<PangoLayout>::adopt(pango_layout_new(context.get()));
    pango_layout_set_font_description(layout.get(), font);
    pango_font_description_free(font);
    // The closure keeps the layout alive and reuses it, replacing its text at each call, so calls
    // must not overlap.
    return [layout](const std::string& text) {
        pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));
        PangoRectangle logical;
        pango_layout_get_extents(layout.get(), nullptr, &logical);
        // Pango counts 1024 units to a pixel: a width of 20480 returns 20.0.
        return static_cast<double>(logical.width) / PANGO_SCALE;
    };
}

std::string menuFontFamily() {
    std::string family = "Sans";
    if (auto* settings = gtk_settings_get_default()) {
        gchar* name = nullptr;
        g_object_get(settings, "gtk-font-name", &name, nullptr);
        if (GCharHandle held{name}) {
            PangoFontDescription* font = pango_font_description_from_string(name);
            // The family belongs to the description, so it is copied into the string before the
            // description is freed. A font name without a family keeps "Sans".
            if (const char* f = pango_font_description_get_family(font)) family = f;
            pango_font_description_free(font);
        }
    }
    return family;
}

}  // namespace mirl
