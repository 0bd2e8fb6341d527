#include "platform/SecretLoginKeyring.h"

#include <libsecret/secret.h>

#include "platform/GLibHandle.h"

namespace mirl {

namespace {

const SecretSchema* schema() {
    static const SecretSchema value = {
        SecretLoginKeyring::schemaName,
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"marker", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &value;
}

using Attributes = GLibHandle<GHashTable, g_hash_table_unref>;
using Value = GLibHandle<SecretValue, secret_value_unref>;
void freeObjects(GList* list) { g_list_free_full(list, g_object_unref); }
using ItemList = GLibHandle<GList, freeObjects>;

[[noreturn]] void fail(const char* what, GError* error) {
    GErrorHandle failure(error);
    throw LoginKeyringError(std::string("the login keyring couldn’t ") + what + ": " +
                            (failure && failure->message ? failure->message : "unknown error"));
}

Attributes attributes(const std::string& service, const std::string* account, const std::string* marker = nullptr) {
    Attributes table(g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free));
    g_hash_table_insert(table.get(), const_cast<char*>("service"), g_strdup(service.c_str()));
    if (account) g_hash_table_insert(table.get(), const_cast<char*>("account"), g_strdup(account->c_str()));
    if (marker) g_hash_table_insert(table.get(), const_cast<char*>("marker"), g_strdup(marker->c_str()));
    return table;
}

GObjectRef<SecretService> connect(const char* what) {
    GError* error = nullptr;
    auto service = GObjectRef<SecretService>::adopt(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error));
    if (!service) fail(what, error);
    return service;
}

// The items of the service (and account), unlocked; with `secrets`, their secrets loaded.
ItemList search(SecretService* secrets, const std::string& service, const std::string* account, bool all,
                bool loadSecrets, const char* what, const std::string* marker = nullptr) {
    auto attrs = attributes(service, account, marker);
    int flags = SECRET_SEARCH_UNLOCK;
    if (all) flags |= SECRET_SEARCH_ALL;
    if (loadSecrets) flags |= SECRET_SEARCH_LOAD_SECRETS;
    GError* error = nullptr;
    ItemList items(secret_service_search_sync(secrets, schema(), attrs.get(), static_cast<SecretSearchFlags>(flags),
                                              nullptr, &error));
    if (error) fail(what, error);
    return items;
}

std::optional<std::string> attribute(SecretItem* item, const char* name) {
    Attributes attrs(secret_item_get_attributes(item));
    auto* value = attrs ? static_cast<const char*>(g_hash_table_lookup(attrs.get(), name)) : nullptr;
    if (!value) return std::nullopt;
    return std::string(value);
}

Value textValue(const std::string& data) {
    return Value(secret_value_new(data.data(), static_cast<gssize>(data.size()), "text/plain"));
}

void deleteItems(GList* items, const char* what) {
    for (GList* l = items; l; l = l->next) {
        GError* error = nullptr;
        if (!secret_item_delete_sync(SECRET_ITEM(l->data), nullptr, &error)) fail(what, error);
    }
}

}  // namespace

std::vector<LoginKeyring::Item> SecretLoginKeyring::items(const std::string& service) {
    auto secrets = connect("list the saved passwords");
    auto found = search(secrets.get(), service, nullptr, true, false, "list the saved passwords");
    std::vector<Item> out;
    for (GList* l = found.get(); l; l = l->next) {
        auto* item = SECRET_ITEM(l->data);
        auto account = attribute(item, "account");
        if (!account) continue;
        GCharHandle label(secret_item_get_label(item));
        out.push_back({std::move(*account), attribute(item, "marker"), label ? label.get() : ""});
    }
    return out;
}

std::optional<LoginKeyring::Secret> SecretLoginKeyring::find(const std::string& service, const std::string& account,
                                                             const std::string& marker) {
    auto secrets = connect("read a saved password");
    auto found = search(secrets.get(), service, &account, true, true, "read a saved password");
    if (!found) return std::nullopt;
    auto* item = SECRET_ITEM(found->data);
    for (GList* l = found.get(); l; l = l->next)
        if (attribute(SECRET_ITEM(l->data), "marker") == marker) {
            item = SECRET_ITEM(l->data);
            break;
        }
    Value value(secret_item_get_secret(item));
    if (!value) {
        // A locked item the search couldn't unlock, or a secret that didn't load.
        throw LoginKeyringError("the login keyring couldn’t read a saved password: its secret isn’t available");
    }
    gsize length = 0;
    const gchar* data = secret_value_get(value.get(), &length);
    return Secret{std::string(data, length), attribute(item, "marker")};
}

bool SecretLoginKeyring::contains(const std::string& service, const std::string& account) {
    auto secrets = connect("look for a saved password");
    return search(secrets.get(), service, &account, false, false, "look for a saved password") != nullptr;
}

void SecretLoginKeyring::add(const std::string& service, const std::string& account, const std::string& marker,
                             const std::string& label, const std::string& data) {
    auto secrets = connect("save a password");
    auto attrs = attributes(service, &account, &marker);
    auto value = textValue(data);
    GError* error = nullptr;
    if (!secret_service_store_sync(secrets.get(), schema(), attrs.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                   value.get(), nullptr, &error))
        fail("save a password", error);
}

bool SecretLoginKeyring::replace(const std::string& service, const std::string& account, const std::string& marker,
                                 const std::string& label, const std::string& data) {
    auto secrets = connect("save a password");
    auto found = search(secrets.get(), service, &account, false, false, "save a password", &marker);
    if (!found) return false;
    auto* item = SECRET_ITEM(found->data);
    auto value = textValue(data);
    GError* error = nullptr;
    // Two calls: a kill between them leaves the new secret under the old label, a login that
    // still reads whole.
    if (!secret_item_set_secret_sync(item, value.get(), nullptr, &error)) fail("save a password", error);
    if (!secret_item_set_label_sync(item, label.c_str(), nullptr, &error)) fail("save a password", error);
    return true;
}

void SecretLoginKeyring::removeOthers(const std::string& service, const std::string& account,
                                      const std::string& marker) {
    auto secrets = connect("save a password");
    auto found = search(secrets.get(), service, &account, true, false, "save a password");
    for (GList* l = found.get(); l; l = l->next) {
        auto* item = SECRET_ITEM(l->data);
        if (attribute(item, "marker") == marker) continue;
        GError* error = nullptr;
        if (!secret_item_delete_sync(item, nullptr, &error)) fail("save a password", error);
    }
}

void SecretLoginKeyring::remove(const std::string& service, const std::string& account) {
    auto secrets = connect("delete a saved password");
    auto found = search(secrets.get(), service, &account, true, false, "delete a saved password");
    deleteItems(found.get(), "delete a saved password");
}

void SecretLoginKeyring::removeAll(const std::string& service) {
    auto secrets = connect("delete the saved passwords");
    auto found = search(secrets.get(), service, nullptr, true, false, "delete the saved passwords");
    deleteItems(found.get(), "delete the saved passwords");
}

}  // namespace mirl
