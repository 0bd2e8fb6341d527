#include "web/WebKitContentRuleStore.h"

#include <stdexcept>

#include "core/base/AtomicFile.h"
#include "web/WebKitPage.h"

namespace mirl {

namespace {

// Carries a completion through a GAsyncReadyCallback.
template <class Done>
struct Pending {
    Done done;
};

template <class Done>
gpointer pending(Done done) {
    return new Pending<Done>{std::move(done)};
}

template <class Done>
Done take(gpointer data) {
    std::unique_ptr<Pending<Done>> owned(static_cast<Pending<Done>*>(data));
    return std::move(owned->done);
}

}  // namespace

WebKitContentRuleStore::WebKitContentRuleStore(const std::filesystem::path& folder) : folder_(folder) {
    makeDirectory(folder_, 0700);
    store_ = GObjectRef<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(folder_.c_str()));
}

void WebKitContentRuleStore::lookUp(const std::string& identifier, std::function<void(ContentRuleListRef)> done) {
    using Done = std::function<void(ContentRuleListRef)>;
    webkit_user_content_filter_store_load(
        store_.get(), identifier.c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto done = take<Done>(data);
            GError* error = nullptr;
            WebKitUserContentFilter* filter =
                webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
            // A failed lookup counts as a missing list.
            if (error) g_error_free(error);
            done(filter ? std::make_shared<WebKitContentRuleList>(filter) : nullptr);
        },
        pending<Done>(std::move(done)));
}

void WebKitContentRuleStore::compile(const std::string& identifier, std::string json,
                                     std::function<void(ContentRuleListRef, std::exception_ptr)> done) {
    using Done = std::function<void(ContentRuleListRef, std::exception_ptr)>;
    auto* text = new std::string(std::move(json));
    GLibHandle<GBytes, g_bytes_unref> source(g_bytes_new_with_free_func(
        text->data(), text->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); }, text));
    webkit_user_content_filter_store_save(
        store_.get(), identifier.c_str(), source.get(), nullptr,
        [](GObject* store, GAsyncResult* result, gpointer data) {
            auto done = take<Done>(data);
            GError* error = nullptr;
            WebKitUserContentFilter* filter =
                webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
            if (error) {
                std::string message = error->message ? error->message : "the rules couldn’t be compiled";
                g_error_free(error);
                if (filter) webkit_user_content_filter_unref(filter);
                return done(nullptr, std::make_exception_ptr(std::runtime_error(message)));
            }
            done(filter ? std::make_shared<WebKitContentRuleList>(filter) : nullptr, nullptr);
        },
        pending<Done>(std::move(done)));
}

void WebKitContentRuleStore::identifiers(std::function<void(std::vector<std::string>)> done) {
    using Done = std::function<void(std::vector<std::string>)>;
    webkit_user_content_filter_store_fetch_identifiers(
        store_.get(), nullptr,
        [](GObject* store, GAsyncResult* result, gpointer data) {
            auto done = take<Done>(data);
            gchar** names =
                webkit_user_content_filter_store_fetch_identifiers_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result);
            std::vector<std::string> out;
            for (gchar** name = names; name && *name; ++name) out.emplace_back(*name);
            g_strfreev(names);
            done(std::move(out));
        },
        pending<Done>(std::move(done)));
}

void WebKitContentRuleStore::remove(const std::string& identifier, std::function<void()> done) {
    using Done = std::function<void()>;
    webkit_user_content_filter_store_remove(
        store_.get(), identifier.c_str(), nullptr,
        [](GObject* store, GAsyncResult* result, gpointer data) {
            auto done = take<Done>(data);
            GError* error = nullptr;
            webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
            if (error) g_error_free(error);
            if (done) done();
        },
        pending<Done>(std::move(done)));
}

}  // namespace mirl
