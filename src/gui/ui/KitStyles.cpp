#include "gui/ui/KitStyles.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "core/base/Resources.h"

namespace mirl {

void installKitStyles() {
    static bool installed = false;
    auto display = Gdk::Display::get_default();
    if (installed || !display) return;
    installed = true;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(resourceBytes("css/kit.css").value_or(""));
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace mirl
