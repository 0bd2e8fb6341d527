#pragma once

#include <glib-object.h>

#include <memory>
#include <typeinfo>

#include "core/base/Lifetime.h"

namespace mirl {

// The Lifetime of a widget that something else owns (a window a menu or a sheet will show on
// later): it ends when the toolkit destroys the widget, whose C++ side may live on without it,
// or when the widget goes. Read it with `Lifetime<Widget>::get`. One per widget, however often
// it is asked for.
template <class Widget>
std::weak_ptr<Widget*> widgetLifetime(Widget& widget) {
    GObject* object = G_OBJECT(widget.gobj());
    const char* key = typeid(Lifetime<Widget>).name();
    auto* lifetime = static_cast<Lifetime<Widget>*>(g_object_get_data(object, key));
    if (!lifetime) {
        lifetime = new Lifetime<Widget>(&widget);
        g_object_set_data_full(
            object, key, lifetime, +[](gpointer held) { delete static_cast<Lifetime<Widget>*>(held); });
        g_signal_connect_swapped(object, "destroy",
                                 G_CALLBACK(+[](Lifetime<Widget>* ending) { ending->end(); }), lifetime);
    }
    return lifetime->weak();
}

}  // namespace mirl
