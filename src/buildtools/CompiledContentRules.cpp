// Compiles the shipped list of blocked domains into the web engine's content rule lists, chunk
// by chunk under the identifiers the content blocker looks up, so that a first start finds
// them compiled instead of compiling for seconds. Run by the build; the engine's store needs
// no display and no web process.
#include <webkit/webkit.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/base/HexDigest.h"
#include "core/privacy/ContentBlocker.h"
#include "core/privacy/ContentRules.h"
#include "web/WebKitContentRuleStore.h"

namespace {

struct Saved {
    bool done = false;
    std::string error;
};

// Compiles one chunk into the store and waits for it.
bool save(WebKitUserContentFilterStore* store, const std::string& identifier, const std::string& json) {
    Saved saved;
    GBytes* source = g_bytes_new(json.data(), json.size());
    webkit_user_content_filter_store_save(
        store, identifier.c_str(), source, nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            auto* saved = static_cast<Saved*>(data);
            GError* error = nullptr;
            WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
                WEBKIT_USER_CONTENT_FILTER_STORE(object), result, &error);
            if (filter) webkit_user_content_filter_unref(filter);
            if (error) {
                saved->error = error->message ? error->message : "unknown failure";
                g_error_free(error);
            } else if (!filter) {
                saved->error = "no list";
            }
            saved->done = true;
        },
        &saved);
    g_bytes_unref(source);
    while (!saved.done) g_main_context_iteration(nullptr, TRUE);
    if (!saved.error.empty()) std::cerr << "content-rules: " << identifier << ": " << saved.error << "\n";
    return saved.error.empty();
}

std::optional<std::string> read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the digest of each compiled list beside it, so a start copies only whole, unchanged lists.
bool writeDigests(const std::filesystem::path& folder) {
    std::vector<std::string> lists;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        auto name = entry.path().filename().string();
        if (name.starts_with(mirl::compiledListFilePrefix)) lists.push_back(name);
    }
    for (const auto& name : lists) {
        auto bytes = read(folder / name);
        std::ofstream digest(folder / (name + std::string(mirl::compiledListDigestSuffix)), std::ios::binary);
        if (bytes) digest << mirl::hexDigest(*bytes) << "\n";
        if (!bytes || !digest.flush()) {
            std::cerr << "content-rules: can’t write the digest of " << name << "\n";
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::cerr << "usage: content-rules OUTPUT-FOLDER DOMAIN-LIST\n";
        return 2;
    }
    std::filesystem::path output = argv[1];
    auto text = read(argv[2]);
    if (!text) {
        std::cerr << "content-rules: can’t read " << argv[2] << "\n";
        return 1;
    }
    auto domains = mirl::domainLines(*text);

    // Made aside and put in place whole, so an interrupted build leaves no half folder behind.
    std::filesystem::path partial = output;
    partial += ".partial";
    std::error_code error;
    std::filesystem::remove_all(partial, error);
    std::filesystem::create_directories(partial, error);
    if (error) {
        std::cerr << "content-rules: can’t make " << partial << ": " << error.message() << "\n";
        return 1;
    }
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(partial.c_str());
    bool saved = true;
    auto chunks = mirl::contentRuleChunks(domains, mirl::ContentBlocker::chunkSize);
    for (auto chunk : chunks) {
        saved = save(store, mirl::contentRuleListIdentifier(chunk),
                     mirl::makeContentRuleJSON({chunk.begin(), chunk.end()}));
        if (!saved) break;
    }
    g_object_unref(store);
    if (!saved || !writeDigests(partial)) return 1;

    std::filesystem::remove_all(output, error);
    std::filesystem::rename(partial, output, error);
    if (error) {
        std::cerr << "content-rules: can’t write " << output << ": " << error.message() << "\n";
        return 1;
    }
    std::cout << "content-rules: " << chunks.size() << " lists of " << domains.size() << " domains\n";
    return 0;
}
