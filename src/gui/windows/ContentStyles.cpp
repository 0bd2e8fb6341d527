/*
 * Follows the desktop's contrast preference through the settings portal on the session bus, and
 * holds small helpers for colour, animation and styles. The first question about contrast starts
 * one asynchronous read; until its answer arrives the preference is false, and a change of the
 * stored value then goes out through the signal. The static object behind contrast() holds all of
 * that state, which is how the portal callbacks reach it without a context pointer. ColorFill
 * paints its colour through toRGBA.
 */
#include "gui/windows/ContentStyles.h"

#include <gtkmm/settings.h>

#include <gtkmm/cssprovider.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>

#include <cmath>
#include <string>

#include "core/base/GLibHandle.h"
#include "core/base/Resources.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

void installContentStyles() { installStyleSheet("css/content.css"); }

namespace {

struct ContrastSetting {
    bool high = false;
    bool started = false;
    sigc::signal<void()> changed;
    GDBusProxy* proxy = nullptr;
};

ContrastSetting& contrast() {
    static ContrastSetting setting;
    return setting;
}

// The portal answers a variant, sometimes wrapped once more in a variant.
bool highContrastValue(GVariant* value) {
    // The Read call's reply is unpacked once by its callback. If a variant around uint32 1 is
    // left, one recursion opens it and the result is true; null, another type or another number
    // gives false.
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        GVariantHandle inner(g_variant_get_variant(value));
        return highContrastValue(inner.get());
    }
    return value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32) && g_variant_get_uint32(value) == 1;
}

void setHighContrast(bool high) {
    auto& setting = contrast();
    if (setting.high == high) return;
    setting.high = high;
    setting.changed.emit();
}

void onPortalSignal(GDBusProxy*, const char*, const char* signal, GVariant* parameters, gpointer) {
    if (std::string(signal) != "SettingChanged") return;
    const char *group = nullptr, *key = nullptr;
    GVariant* read = nullptr;
    g_variant_get(parameters, "(&s&sv)", &group, &key, &read);
    // The two strings are borrowed from the parameters, but the "v" item comes with its own
    // reference, which the handle releases.
    GVariantHandle value(read);
    if (std::string(group) == "org.freedesktop.appearance" && std::string(key) == "contrast")
        setHighContrast(highContrastValue(value.get()));
}

void startContrastReading() {
    auto& setting = contrast();
    if (setting.started) return;
    // Set before the proxy exists, so a question asked while it is still connecting starts no
    // second one. It stays set if the connection fails, and the preference then remains false.
    setting.started = true;
    g_dbus_proxy_new_for_bus(
        G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr, "org.freedesktop.portal.Desktop",
        "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
            GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, nullptr);
            if (!proxy) return;
            // Holding on to this reference keeps the proxy alive to deliver later changes.
            contrast().proxy = proxy;
            g_signal_connect(proxy, "g-signal", G_CALLBACK(onPortalSignal), nullptr);
            // Without a running portal there is nothing to read, and GLib never releases the
            // arguments of a call it refuses for want of an owner.
            if (!GCharHandle(g_dbus_proxy_get_name_owner(proxy))) return;
            g_dbus_proxy_call(
                proxy, "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "contrast"),
                G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
                [](GObject* source, GAsyncResult* answer, gpointer) {
                    GVariantHandle reply(g_dbus_proxy_call_finish(G_DBUS_PROXY(source), answer, nullptr));
                    if (!reply) return;
                    GVariant* read = nullptr;
                    g_variant_get(reply.get(), "(v)", &read);
                    GVariantHandle value(read);
                    setHighContrast(highContrastValue(value.get()));
                },
                nullptr);
        },
        nullptr);
}

}  // namespace

bool desktopPrefersHighContrast() {
    startContrastReading();
    return contrast().high;
}

sigc::signal<void()>& desktopContrastChanged() {
    startContrastReading();
    return contrast().changed;
}

Gdk::RGBA toRGBA(const RgbaColor& color, double alpha) {
    // A NaN or infinite channel becomes 0, and such an alpha becomes 1. The colour's own alpha is
    // not read here; a caller multiplies it into the argument.
    auto part = [](double value) { return std::isfinite(value) ? value : 0.0; };
    Gdk::RGBA rgba;
    rgba.set_rgba(part(color.red), part(color.green), part(color.blue), std::isfinite(alpha) ? alpha : 1.0);
    return rgba;
}

ColorFill::ColorFill() {
    set_can_target(false);
    set_hexpand(true);
    set_vexpand(true);
    hideFromAccessibility(*this);
}

void ColorFill::setColor(const RgbaColor& color, double opacity) {
    if (color == color_ && opacity == opacity_) return;
    color_ = color;
    opacity_ = opacity;
    queue_draw();
}

void ColorFill::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // Written as a negation so that a NaN opacity paints nothing, just like zero or a negative
    // one.
    if (!(opacity_ > 0)) return;
    // The two factors multiply: a colour with alpha 0.5 at opacity 0.5 is painted at 0.25.
    auto rgba = toRGBA(color_, color_.alpha * opacity_);
    snapshot->append_color(rgba, Gdk::Rectangle(0, 0, get_width(), get_height()));
}

bool desktopAnimates() {
    auto settings = Gtk::Settings::get_default();
    // Without a settings object, animation counts as allowed.
    return !settings || settings->property_gtk_enable_animations().get_value();
}

}  // namespace mirl
