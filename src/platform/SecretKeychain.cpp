#include "platform/SecretKeychain.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <memory>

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

struct HashTableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;

Attributes attributes(const std::string& service, const std::string* account) {
    Attributes table(g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free));
    g_hash_table_insert(table.get(), const_cast<char*>("service"), g_strdup(service.c_str()));
    if (account) g_hash_table_insert(table.get(), const_cast<char*>("account"), g_strdup(account->c_str()));
    return table;
}

[[noreturn]] void fail(const char* what, GError* error) {
    std::string message = std::string("the keychain couldn’t ") + what + ": " +
                          (error && error->message ? error->message : "unknown error");
    if (error) g_error_free(error);
    throw KeychainError(message);
}

}  // namespace

void SecretKeychain::save(const std::string& service, const std::string& account, std::string_view secret) {
    auto attrs = attributes(service, &account);
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "application/octet-stream");
    std::string label = "mirl: " + service + " (" + account + ")";
    GError* error = nullptr;
    gboolean ok = secret_password_storev_binary_sync(schema(), attrs.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                     value, nullptr, &error);
    secret_value_unref(value);
    if (!ok) fail("save an item", error);
}

std::optional<std::string> SecretKeychain::read(const std::string& service, const std::string& account) {
    auto attrs = attributes(service, &account);
    GError* error = nullptr;
    SecretValue* value = secret_password_lookupv_binary_sync(schema(), attrs.get(), nullptr, &error);
    if (error) fail("read an item", error);
    if (!value) return std::nullopt;
    gsize length = 0;
    const gchar* data = secret_value_get(value, &length);
    std::string secret(data, length);
    secret_value_unref(value);
    return secret;
}

void SecretKeychain::remove(const std::string& service, const std::string& account) {
    auto attrs = attributes(service, &account);
    GError* error = nullptr;
    secret_password_clearv_sync(schema(), attrs.get(), nullptr, &error);
    if (error) fail("remove an item", error);
}

std::vector<std::string> SecretKeychain::accounts(const std::string& service) {
    auto attrs = attributes(service, nullptr);
    GError* error = nullptr;
    GList* items = secret_password_searchv_sync(
        schema(), attrs.get(), static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr,
        &error);
    if (error) fail("list items", error);
    std::vector<std::string> out;
    for (GList* l = items; l; l = l->next) {
        GHashTable* itemAttributes = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(l->data));
        if (auto* account = static_cast<const char*>(g_hash_table_lookup(itemAttributes, "account")))
            out.emplace_back(account);
        g_hash_table_unref(itemAttributes);
    }
    g_list_free_full(items, g_object_unref);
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
    if (error) fail("remove items", error);
}

}  // namespace mirl
