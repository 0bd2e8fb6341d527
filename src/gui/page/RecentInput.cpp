/*
 * Remembers only the newest key press or click, together with its time. recordKey and recordClick
 * overwrite the one slot behind last(), and trigger() returns a copy with the age filled in. The
 * slot has no lock, so these calls belong on one thread. assistiveTechnology() stands apart and
 * reads a desktop setting.
 */
#include "gui/page/RecentInput.h"

#include <gdk/gdk.h>
#include <gio/gio.h>
#include <glib.h>

#include <string>

#include "core/base/GLibHandle.h"

namespace mirl {

namespace {

struct Recorded {
    CommandTrigger trigger;
    gint64 time = 0;  // monotonic microseconds
};

std::optional<Recorded>& last() {
    static std::optional<Recorded> value;
    return value;
}

}  // namespace

void RecentInput::recordKey(unsigned keyval, Gdk::ModifierType state, bool repeat) {
    CommandTrigger trigger;
    trigger.kind = CommandTrigger::Kind::keyDown;
    trigger.repeat = repeat;
    // Arrows and function keys give no character and leave the key as it was.
    gunichar character = gdk_keyval_to_unicode(gdk_keyval_to_lower(keyval));
    if (character) {
        // g_unichar_to_utf8 writes no terminator; the zeroed buffer supplies it.
        char text[8] = {};
        g_unichar_to_utf8(g_unichar_tolower(character), text);
        trigger.key = text;
    }
    auto has = [state](Gdk::ModifierType mask) { return (state & mask) == mask; };
    trigger.modifiers = ModifierKeys{has(Gdk::ModifierType::CONTROL_MASK), has(Gdk::ModifierType::ALT_MASK),
                                     has(Gdk::ModifierType::SHIFT_MASK), has(Gdk::ModifierType::SUPER_MASK)};
    last() = Recorded{trigger, g_get_monotonic_time()};
}

void RecentInput::recordClick(unsigned button, bool pressed) {
    using Kind = CommandTrigger::Kind;
    CommandTrigger trigger;
    if (button == GDK_BUTTON_PRIMARY)
        trigger.kind = pressed ? Kind::leftMouseDown : Kind::leftMouseUp;
    else if (button == GDK_BUTTON_SECONDARY)
        trigger.kind = pressed ? Kind::rightMouseDown : Kind::rightMouseUp;
    last() = Recorded{trigger, g_get_monotonic_time()};
}

std::optional<CommandTrigger> RecentInput::trigger() {
    if (!last()) return std::nullopt;
    CommandTrigger trigger = last()->trigger;
    // 1,500,000 microseconds make an age of 1.5 seconds.
    trigger.age = static_cast<double>(g_get_monotonic_time() - last()->time) / G_USEC_PER_SEC;
    return trigger;
}

bool RecentInput::assistiveTechnology() {
    const char* schemaID = "org.gnome.desktop.a11y.applications";
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return false;
    // g_settings_new ends the program when the schema isn't installed, and so does reading an
    // unknown key, so both are checked first.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaID, TRUE);
    if (!schema) return false;
    bool known = g_settings_schema_has_key(schema, "screen-reader-enabled");
    g_settings_schema_unref(schema);
    if (!known) return false;
    auto settings = GObjectRef<GSettings>::adopt(g_settings_new(schemaID));
    return g_settings_get_boolean(settings.get(), "screen-reader-enabled");
}

}  // namespace mirl
