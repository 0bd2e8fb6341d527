#include "platform/ChromiumCookieKey.h"

#include <libsecret/secret.h>

#include "core/profiles/ProfileImportFailure.h"
#include "platform/GLibHandle.h"

namespace mirl {

namespace {


void freeItems(GList* list) { g_list_free_full(list, g_object_unref); }
using ItemList = GLibHandle<GList, freeItems>;
using Attributes = GLibHandle<GHashTable, g_hash_table_unref>;
using Value = GLibHandle<SecretValue, secret_value_unref>;

[[noreturn]] void unavailable(int code) {
    throw ProfileImport::Failure("The cookie key wasn’t available (" + std::to_string(code) +
                                 "). History and bookmarks can still be imported.");
}

int codeOf(const GError* error) {
    // A dismissed unlock prompt comes back as a cancelled call.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return cookieKeyDismissedCode;
    return error->code;
}

}  // namespace

const SecretSchema* chromiumPasswordSchema(std::string_view name) {
    auto named = [](const char* schemaName) {
        SecretSchema schema{};
        schema.name = schemaName;
        schema.flags = SECRET_SCHEMA_NONE;
        schema.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return schema;
    };
    static const SecretSchema v2 = named(chromiumPasswordSchemas[0]);
    static const SecretSchema v1 = named(chromiumPasswordSchemas[1]);
    return name == v2.name ? &v2 : &v1;
}

std::string readChromiumCookieKey(const std::string& safeStorageService) {
    if (safeStorageService.empty()) throw ProfileImport::Failure("This browser has no supported cookie key.");
    for (const char* name : chromiumPasswordSchemas) {
        Attributes attributes(g_hash_table_new(g_str_hash, g_str_equal));
        GError* error = nullptr;
        ItemList items(secret_password_searchv_sync(
            chromiumPasswordSchema(name), attributes.get(),
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                           SECRET_SEARCH_LOAD_SECRETS),
            nullptr, &error));
        GErrorHandle failure(error);
        if (failure) unavailable(codeOf(failure.get()));
        for (GList* item = items.get(); item; item = item->next) {
            auto* retrievable = SECRET_RETRIEVABLE(item->data);
            GLibHandle<gchar, g_free> label(secret_retrievable_get_label(retrievable));
            if (!label || safeStorageService != label.get()) continue;
            Value value(secret_retrievable_retrieve_secret_sync(retrievable, nullptr, &error));
            failure.reset(error);
            if (failure) unavailable(codeOf(failure.get()));
            if (!value) unavailable(0);
            gsize length = 0;
            const gchar* data = secret_value_get(value.get(), &length);
            return std::string(data, length);
        }
    }
    unavailable(cookieKeyMissingCode);
}

}  // namespace mirl
