// A page script's result as other programs receive it: whatever JSON the page's value becomes,
// the reply carrying it is one the bus takes (nesting, UTF-8) and reads back unchanged.
#include <gio/gio.h>

#include <cstdlib>

#include "FuzzSupport.h"
#include "core/app/ScriptValues.h"
#include "core/base/GLibHandle.h"
#include "core/base/JsonValue.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    JsonValue value;
    try {
        value = parseJson(fuzz::text(data, size));
    } catch (const JsonError&) {
        return 0;
    }
    auto result = scriptResultVariant(value);
    auto message = GObjectRef<GDBusMessage>::adopt(g_dbus_message_new_method_call(
        "app.quorvel.mirl", "/app/quorvel/mirl", "app.quorvel.mirl.Application", "DoJavaScript"));
    g_dbus_message_set_serial(message.get(), 1);
    g_dbus_message_set_body(message.get(), g_variant_new("(v)", result.get()));
    gsize length = 0;
    GError* error = nullptr;
    GCharHandle blob(reinterpret_cast<gchar*>(
        g_dbus_message_to_blob(message.get(), &length, G_DBUS_CAPABILITY_FLAGS_NONE, &error)));
    GErrorHandle failure(error);
    if (!blob) std::abort();
    auto back = GObjectRef<GDBusMessage>::adopt(g_dbus_message_new_from_blob(
        reinterpret_cast<guchar*>(blob.get()), length, G_DBUS_CAPABILITY_FLAGS_NONE, &error));
    failure.reset(error);
    if (!back) std::abort();
    GVariantHandle body(g_variant_get_child_value(g_dbus_message_get_body(back.get()), 0));
    GVariantHandle read(g_variant_get_variant(body.get()));
    if (!g_variant_equal(read.get(), result.get())) std::abort();
    return 0;
}
