#include "platform/SecretKeychain.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <memory>

#include "platform/GLibHandle.h"

namespace mirl {

namespace {

const SecretSchema* schema() {
    static const SecretSchema value = {
        "app.quorvel.mirl.GenericPassword",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &value;
}

using Attributes = GLibHandle<GHashTable, g_hash_table_unref>;
using Value = GLibHandle<SecretValue, secret_value_unref>;

void freeObjects(GList* list) { g_list_free_full(list, g_object_unref); }
using ObjectList = GLibHandle<GList, freeObjects>;

Attributes attributes(const std::string& service, const std::string* account) {
    Attributes table(g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free));
    g_hash_table_insert(table.get(), const_cast<char*>("service"), g_strdup(service.c_str()));
    if (account) g_hash_table_insert(table.get(), const_cast<char*>("account"), g_strdup(account->c_str()));
    return table;
}

[[noreturn]] void fail(const char* what, const GErrorHandle& error) {
    throw KeychainError(std::string("the keychain couldn’t ") + what + ": " +
                        (error && error->message ? error->message : "unknown error"));
}

}  // namespace

void SecretKeychain::save(const std::string& service, const std::string& account, std::string_view secret) {
    auto attrs = attributes(service, &account);
    Value value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "application/octet-stream"));
    std::string label = "mirl: " + service + " (" + account + ")";
    GError* error = nullptr;
    gboolean ok = secret_password_storev_binary_sync(schema(), attrs.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                     value.get(), nullptr, &error);
    GErrorHandle failure(error);
    if (!ok) fail("save an item", failure);
}

std::optional<std::string> SecretKeychain::read(const std::string& service, const std::string& account) {
    auto attrs = attributes(service, &account);
    GError* error = nullptr;
    // A search that loads the secret, not secret_password_lookup*: the library's lookup keeps
    // every answer it receives from the secret service for the life of the process.
    ObjectList items(secret_password_searchv_sync(
        schema(), attrs.get(), static_cast<SecretSearchFlags>(SECRET_SEARCH_LOAD_SECRETS | SECRET_SEARCH_UNLOCK),
        nullptr, &error));
    GErrorHandle failure(error);
    if (failure) fail("read an item", failure);
    if (!items) return std::nullopt;
    Value value(secret_retrievable_retrieve_secret_sync(SECRET_RETRIEVABLE(items->data), nullptr, &error));
    failure.reset(error);
    if (failure) fail("read an item", failure);
    if (!value) return std::nullopt;
    gsize length = 0;
    const gchar* data = secret_value_get(value.get(), &length);
    return std::string(data, length);
}

void SecretKeychain::remove(const std::string& service, const std::string& account) {
    auto attrs = attributes(service, &account);
    GError* error = nullptr;
    secret_password_clearv_sync(schema(), attrs.get(), nullptr, &error);
    GErrorHandle failure(error);
    if (failure) fail("remove an item", failure);
}

std::vector<std::string> SecretKeychain::accounts(const std::string& service) {
    auto attrs = attributes(service, nullptr);
    GError* error = nullptr;
    ObjectList items(secret_password_searchv_sync(
        schema(), attrs.get(), static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr,
        &error));
    GErrorHandle failure(error);
    if (failure) fail("list items", failure);
    std::vector<std::string> out;
    for (GList* l = items.get(); l; l = l->next) {
        Attributes itemAttributes(secret_retrievable_get_attributes(SECRET_RETRIEVABLE(l->data)));
        if (auto* account = static_cast<const char*>(g_hash_table_lookup(itemAttributes.get(), "account")))
            out.emplace_back(account);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void SecretKeychain::removeAll(const std::string& service) {
    auto attrs = attributes(service, nullptr);
    GError* error = nullptr;
    // Clearing removes every unlocked match; repeat until nothing matches any more.
    while (secret_password_clearv_sync(schema(), attrs.get(), nullptr, &error)) {
    }
    GErrorHandle failure(error);
    if (failure) fail("remove items", failure);
}

}  // namespace mirl
