#include "web/WebKitContentRuleStore.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "core/base/AtomicFile.h"
#include "core/base/BackgroundQueue.h"
#include "core/base/HexDigest.h"
#include "core/base/MainQueue.h"
#include "platform/AsyncCall.h"
#include "web/WebKitPage.h"

namespace mirl {

namespace {

// The identifier names a file: nothing in it may lead out of the folders.
bool isPlainIdentifier(std::string_view identifier) {
    return !identifier.empty() && std::all_of(identifier.begin(), identifier.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// Written whole, a list sits in the system's cache in large blocks (2 MiB on a file system with
// large folios), and the engine's lookup, which reads a few bytes at the head and at the actions
// of a list, held two such blocks of each list in the browser's process. Written in pieces of
// the size the system maps around a touched page, the list is cached in blocks of that size.
constexpr std::size_t seedWriteBytes = 64 * 1024;

}  // namespace

std::size_t removeStaleSeedTemporaries(const std::filesystem::path& storeFolder) {
    return removeStaleTemporaries(storeFolder, staleTemporaryAge, [](std::string_view name) {
        return name.substr(0, compiledListFilePrefix.size()) == compiledListFilePrefix &&
               isPlainIdentifier(name.substr(compiledListFilePrefix.size()));
    });
}

bool seedCompiledContentRuleList(const std::filesystem::path& shippedFolder,
                                 const std::filesystem::path& storeFolder, const std::string& identifier) {
    if (!isPlainIdentifier(identifier) || shippedFolder.empty()) return false;
    std::string name = std::string(compiledListFilePrefix) + identifier;
    try {
        std::error_code missing;
        if (!std::filesystem::is_regular_file(shippedFolder / name, missing)) return false;
        std::string bytes = readFile(shippedFolder / name);
        std::string digest = readFile(shippedFolder / (name + std::string(compiledListDigestSuffix)));
        if (digest != hexDigest(bytes) + "\n") return false;
        writeFileAtomically(storeFolder / name, bytes, 0600, seedWriteBytes);
        return true;
    } catch (...) {
        // Unreadable or unwritable: the list is compiled instead.
        return false;
    }
}

WebKitContentRuleStore::WebKitContentRuleStore(const std::filesystem::path& folder,
                                               ShippedContentRules shipped)
    : folder_(folder), shipped_(std::move(shipped)) {
    makeDirectory(folder_, 0700);
    store_ = GObjectRef<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(folder_.c_str()));
    // A copy cut short by a stop stays under its hidden name: it goes once per start, off the
    // main thread, and a seed writes only after that, whichever job comes first.
    if (!shipped_.background) return;
    shipped_.background->run([folder = folder_, tidied = tidied_] {
        std::call_once(*tidied, [&] { removeStaleSeedTemporaries(folder); });
    });
}

void WebKitContentRuleStore::lookUp(const std::string& identifier, std::function<void(ContentRuleListRef)> done) {
    startAsyncCall(
        [&](GAsyncReadyCallback ready, gpointer data) {
            webkit_user_content_filter_store_load(store_.get(), identifier.c_str(), nullptr, ready, data);
        },
        [done = std::move(done)](GObject* source, GAsyncResult* result) {
            GError* error = nullptr;
            WebKitUserContentFilter* filter =
                webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
            // A failed lookup counts as a missing list.
            GErrorHandle failure(error);
            done(filter ? std::make_shared<WebKitContentRuleList>(filter) : nullptr);
        });
}

void WebKitContentRuleStore::compile(const std::string& identifier, std::string json,
                                     std::function<void(ContentRuleListRef, std::exception_ptr)> done) {
    auto* text = new std::string(std::move(json));
    GLibHandle<GBytes, g_bytes_unref> source(g_bytes_new_with_free_func(
        text->data(), text->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); }, text));
    startAsyncCall(
        [&](GAsyncReadyCallback ready, gpointer data) {
            webkit_user_content_filter_store_save(store_.get(), identifier.c_str(), source.get(), nullptr, ready, data);
        },
        [done = std::move(done)](GObject* store, GAsyncResult* result) {
            GError* error = nullptr;
            GLibHandle<WebKitUserContentFilter, webkit_user_content_filter_unref> filter(
                webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result,
                                                             &error));
            if (error) {
                GErrorHandle failure(error);
                std::string message = error->message ? error->message : "the rules couldn’t be compiled";
                return done(nullptr, std::make_exception_ptr(std::runtime_error(message)));
            }
            done(filter ? std::make_shared<WebKitContentRuleList>(filter.release()) : nullptr, nullptr);
        });
}

void WebKitContentRuleStore::identifiers(std::function<void(std::vector<std::string>)> done) {
    startAsyncCall(
        [&](GAsyncReadyCallback ready, gpointer data) {
            webkit_user_content_filter_store_fetch_identifiers(store_.get(), nullptr, ready, data);
        },
        [done = std::move(done)](GObject* store, GAsyncResult* result) {
            GLibHandle<gchar*, g_strfreev> names(
                webkit_user_content_filter_store_fetch_identifiers_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result));
            std::vector<std::string> out;
            for (gchar** name = names.get(); name && *name; ++name) out.emplace_back(*name);
            done(std::move(out));
        });
}

void WebKitContentRuleStore::remove(const std::string& identifier, std::function<void()> done) {
    startAsyncCall(
        [&](GAsyncReadyCallback ready, gpointer data) {
            webkit_user_content_filter_store_remove(store_.get(), identifier.c_str(), nullptr, ready, data);
        },
        [done = std::move(done)](GObject* store, GAsyncResult* result) {
            GError* error = nullptr;
            webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
            GErrorHandle ignored(error);
            if (done) done();
        });
}

void WebKitContentRuleStore::seed(const std::string& identifier, std::function<void(bool)> done) {
    if (shipped_.folder.empty() || !shipped_.background || !shipped_.mainQueue) return done(false);
    // Megabytes to read, check and write go off the main thread; `done` comes back to it, run
    // or (when the store has gone) dropped there, so what it holds is never freed elsewhere.
    auto finish =
        lifetime_.guard([done = std::move(done)](WebKitContentRuleStore&, bool seeded) { done(seeded); });
    shipped_.background->run([shipped = shipped_.folder, store = folder_, identifier,
                              mainQueue = shipped_.mainQueue, tidied = tidied_,
                              finish = std::move(finish)]() mutable {
        std::call_once(*tidied, [&] { removeStaleSeedTemporaries(store); });
        bool seeded = seedCompiledContentRuleList(shipped, store, identifier);
        mainQueue->post([finish = std::move(finish), seeded]() mutable { finish(seeded); });
    });
}

}  // namespace mirl
