/*
 * Answers requests for extension addresses with files from the folders that serve has entered.
 * handle splits the address into key and path, has extensionFileAccess judge the request by the
 * requesting view, and then tries a generated file, a localized style sheet and the plain file, in
 * that order. Content goes out through finish, refusals through fail. Which views count as an
 * extension's own is kept in a separate table, which addOwnView and openedByBrowser fill and
 * committed trims.
 */
#include "web/extensions/ExtensionScheme.h"

#include <errno.h>
#include <fcntl.h>
#include <gio/gunixinputstream.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/GLibHandle.h"
#include "core/base/Text.h"
#include "core/extensions/ExtensionManifest.h"
#include "core/extensions/ExtensionPageAccess.h"
#include "core/extensions/ExtensionResources.h"
#include "platform/GLibHandle.h"
#include "web/extensions/ExtensionTransport.h"

namespace mirl::ExtensionScheme {

namespace {

struct Served {
    std::filesystem::path folder;
    JsonValue manifest;
};

// Keys are stored in lower case, and each lookup has to lower its key as well.
std::map<std::pair<WebKitNetworkSession*, std::string>, Served>& served() {
    static std::map<std::pair<WebKitNetworkSession*, std::string>, Served> table;
    return table;
}

// Maps a view to the key of the one extension it belongs to. The pointers hold no reference;
// viewGone clears the entry of a view that goes.
std::map<WebKitWebView*, std::string>& ownViews() {
    static std::map<WebKitWebView*, std::string> table;
    return table;
}

void fail(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message) {
    GErrorHandle error(g_error_new_literal(G_IO_ERROR, code, message));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

// Opens the file one component at a time from the folder, following no link on the way.
int openBeneath(const std::filesystem::path& folder, const std::vector<std::string>& components) {
    // The folder itself may be a link; only the components below it may not. For {"img", "a.png"}
    // this opens the folder, then "img" as a directory, then "a.png", closing each descriptor once
    // the next step is taken.
    int current = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t i = 0; i < components.size() && current >= 0; ++i) {
        bool last = i + 1 == components.size();
        // O_NONBLOCK on the last component keeps the open from hanging on a named pipe before the
        // type check below can reject it.
        int next = openat(current, components[i].c_str(),
                          O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK : O_DIRECTORY));
        close(current);
        current = next;
    }
    if (current < 0) return -1;
    struct stat status {};
    // Checks the open descriptor and not the path, so the file tested is the file read. An empty
    // component list ends here too, since the folder is no regular file.
    if (fstat(current, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(current);
        return -1;
    }
    // Reading blocks as usual once the file is known to be a plain one.
    fcntl(current, F_SETFL, fcntl(current, F_GETFL) & ~O_NONBLOCK);
    return current;
}

void finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length, const std::string& path,
            const JsonValue& manifest, bool shared) {
    auto response =
        GObjectRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream, length));
    // The extension's own type table comes first, then GLib's guess from the name alone, as no
    // data is passed, then plain bytes.
    auto type = extensionFileType(path);
    if (!type) {
        g_autofree char* guessed = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
        g_autofree char* mime = guessed ? g_content_type_get_mime_type(guessed) : nullptr;
        type = mime ? mime : "application/octet-stream";
    }
    webkit_uri_scheme_response_set_content_type(response.get(), type->c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type->c_str());
    // Every document of the extension keeps the extension's policy, whichever view shows it:
    // its policy is set before the view is known. Each response has it, since XHTML, SVG or XML
    // documents run scripts as well and a worker takes its own response's policy.
    soup_message_headers_append(headers, "Content-Security-Policy", extensionPagePolicy(manifest).c_str());
    // The engine then keeps to the declared type, so a script or style sheet sent with a wrong
    // type would not be used.
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    // A file the extension shares with websites may be fetched by their pages.
    if (shared) soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    // The response takes ownership of the headers, so they are not freed here.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// A style sheet that names the extension's messages ("__MSG_name__"), with them put in; none
// for every other file, which is served as it is.
std::optional<std::string> localizedCSS(const std::filesystem::path& folder, const std::string& key,
                                        const std::string& path) {
    // Lowering the path lets "A.CSS" count as well. A sheet that can't be read also gives none,
    // and handle then answers for it when it opens the plain file.
    if (!asciiLowercased(path).ends_with(".css")) return std::nullopt;
    auto text = readFile(folder, path);
    if (!text || text->find("__MSG_") == std::string::npos) return std::nullopt;
    JsonValue data;
    try {
        data = parseJson(ExtensionTransport::dataOf(key));
    } catch (const std::exception&) {
        // No messages known: only the predefined ones are put in.
    }
    return localizedStyleSheet(*text, data["messages"], key, data["locale"].asString());
}

void handle(WebKitURISchemeRequest* request, gpointer) {
    std::string uri = webkit_uri_scheme_request_get_uri(request);
    if (!uri.starts_with(extensionSchemePrefix))
        return fail(request, G_IO_ERROR_INVALID_ARGUMENT, "not an extension address");
    std::string rest = uri.substr(extensionSchemePrefix.size());
    if (auto end = rest.find_first_of("?#"); end != std::string::npos) rest.resize(end);
    auto slash = rest.find('/');
    std::string key = asciiLowercased(rest.substr(0, slash));
    std::string encodedPath = slash == std::string::npos ? "" : rest.substr(slash + 1);

    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    // A request without a view looks up a null session. The code after the lookup relies on having
    // a view, so serve must be given a real session.
    WebKitNetworkSession* session = view ? webkit_web_view_get_network_session(view) : nullptr;
    auto found = served().find({session, key});
    if (found == served().end()) return fail(request, G_IO_ERROR_NOT_FOUND, "no such extension");
    auto components = extensionResourceComponents(encodedPath);
    if (!components) return fail(request, G_IO_ERROR_INVALID_FILENAME, "not a file of the extension");
    // Joined from the same components that openBeneath gets, so the access check and the opening
    // mean one file: {"img", "a.png"} becomes "img/a.png".
    std::string path;
    for (const auto& component : *components) path += (path.empty() ? "" : "/") + component;

    // Requests name no initiator: the view decides, by what the browser opened it for and what
    // it shows.
    const char* shown = webkit_web_view_get_uri(view);
    // The view may belong to another extension than the one requested, so the owner's key is
    // passed along with the requested key.
    auto own = ownViews().find(view);
    auto access = extensionFileAccess(found->second.manifest, key, path,
                                      own == ownViews().end() ? std::nullopt : std::optional(own->second),
                                      shown ? shown : "");
    if (access == ExtensionFileAccess::refused)
        return fail(request, G_IO_ERROR_PERMISSION_DENIED, "the extension does not share this file");
    // Access that is neither refused nor full means a shared file, and only those responses get
    // the header that lets other origins read them.
    bool ownView = access == ExtensionFileAccess::every;

    // Tried before the disk, so a generated file wins over one of the same name in the folder.
    if (auto generated =
            generatedExtensionFile(found->second.manifest, key, path, ExtensionTransport::dataOf(key))) {
        // g_bytes_new copies the text, so the stream doesn't depend on `generated` outliving this
        // call.
        GLibHandle<GBytes, g_bytes_unref> bytes(g_bytes_new(generated->data(), generated->size()));
        auto stream = GObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
        return finish(request, stream.get(), static_cast<gint64>(generated->size()), path,
                      found->second.manifest, !ownView);
    }
    if (auto css = localizedCSS(found->second.folder, key, path)) {
        // The length sent is that of the text with the messages put in, which can differ from the
        // file's size on disk.
        GLibHandle<GBytes, g_bytes_unref> bytes(g_bytes_new(css->data(), css->size()));
        auto stream = GObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
        return finish(request, stream.get(), static_cast<gint64>(css->size()), path, found->second.manifest,
                      !ownView);
    }
    int descriptor = openBeneath(found->second.folder, *components);
    if (descriptor < 0) return fail(request, G_IO_ERROR_NOT_FOUND, "no such file in the extension");
    struct stat status {};
    fstat(descriptor, &status);
    // TRUE hands the descriptor to the stream, which closes it; it must not be closed here as
    // well.
    auto stream = GObjectRef<GInputStream>::adopt(g_unix_input_stream_new(descriptor, TRUE));
    finish(request, stream.get(), static_cast<gint64>(status.st_size), path, found->second.manifest,
           !ownView);
}

void viewGone(gpointer, GObject* view) { ownViews().erase(reinterpret_cast<WebKitWebView*>(view)); }

}  // namespace

std::optional<std::string> readFile(const std::filesystem::path& folder, const std::string& path) {
    // Uses the same path rules and link-free opening as a request, so callers can't reach outside
    // the folder by another spelling of the path.
    auto components = extensionResourceComponents(path);
    if (!components) return std::nullopt;
    int descriptor = openBeneath(folder, *components);
    if (descriptor < 0) return std::nullopt;
    std::string bytes;
    char buffer[16384];
    for (;;) {
        // Reads in pieces of at most 16384 bytes: a file of 40000 bytes takes at least three reads
        // with data and one more that returns 0.
        ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        // A read interrupted by a signal is repeated and doesn't count as an error.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            close(descriptor);
            // An error partway discards the bytes already read, so a caller never gets a cut-off
            // file. An empty file gives an empty string, not none.
            if (got < 0) return std::nullopt;
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string baseURL(const std::string& key) {
    std::string url(extensionSchemePrefix);
    url += asciiLowercased(key);
    url += '/';
    return url;
}

void registerScheme(WebKitWebContext* context) {
    // One flag for the whole process and not per context: a later call with another context
    // registers nothing there.
    static bool registered = false;
    if (registered) return;
    registered = true;
    webkit_web_context_register_uri_scheme(context, extensionScheme, handle, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, extensionScheme);
    // Lets pages of other origins make cross-origin requests to the scheme; whether they may read
    // an answer still depends on the header finish sends.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, extensionScheme);
}

void serve(WebKitNetworkSession* session, const std::string& key, std::filesystem::path folder,
           JsonValue manifest) {
    // handle looks the entry up for each request, so a new folder or manifest applies from the
    // next request on.
    served()[{session, asciiLowercased(key)}] = Served{std::move(folder), std::move(manifest)};
}

void stopServing(WebKitNetworkSession* session, const std::string& key) {
    // Ends only the serving of files; own-view marks and the background view are in other tables
    // and stay.
    served().erase({session, asciiLowercased(key)});
}

std::string policy(WebKitNetworkSession* session, const std::string& key) {
    auto found = served().find({session, asciiLowercased(key)});
    // A key that isn't served gets the policy of an empty manifest instead of an error.
    return extensionPagePolicy(found == served().end() ? JsonValue::object() : found->second.manifest);
}

void addOwnView(WebKitWebView* view, const std::string& key) {
    // The weak reference is added only for a view not yet marked. A second mark just changes the
    // key, so the single unref in removeOwnView is enough.
    if (!ownViews().count(view)) g_object_weak_ref(G_OBJECT(view), viewGone, nullptr);
    ownViews()[view] = asciiLowercased(key);
}

void removeOwnView(WebKitWebView* view) {
    // erase returns 0 for an unmarked view, and the unref is then skipped, as GLib complains about
    // a weak reference it can't find.
    if (ownViews().erase(view)) g_object_weak_unref(G_OBJECT(view), viewGone, nullptr);
}

void openedByBrowser(WebKitWebView* view, const std::string& address) {
    // An address outside any extension leaves an existing mark alone; committed settles that once
    // the page has changed.
    if (auto key = extensionOfAddress(address)) addOwnView(view, *key);
}

void committed(WebKitWebView* view) {
    auto own = ownViews().find(view);
    if (own == ownViews().end()) return;
    const char* shown = webkit_web_view_get_uri(view);
    // Judged by the address now shown, with a missing one taken as empty. The mark has to be set
    // before the load, or the extension page's first request would be treated as a website's.
    if (!extensionKeptAfterCommit(own->second, shown ? shown : "")) removeOwnView(view);
}

// Bare pointers with no weak reference behind them, so whoever sets a view has to clear it with
// nullptr before the view is destroyed.
std::map<std::pair<WebKitNetworkSession*, std::string>, WebKitWebView*>& backgroundViews() {
    static std::map<std::pair<WebKitNetworkSession*, std::string>, WebKitWebView*> table;
    return table;
}

void setBackgroundView(WebKitNetworkSession* session, const std::string& key, WebKitWebView* view) {
    if (view)
        backgroundViews()[{session, asciiLowercased(key)}] = view;
    else
        backgroundViews().erase({session, asciiLowercased(key)});
}

WebKitWebView* backgroundViewOf(WebKitNetworkSession* session, const std::string& key) {
    auto found = backgroundViews().find({session, asciiLowercased(key)});
    return found == backgroundViews().end() ? nullptr : found->second;
}

// Searches all marked views by key and session. The result is a copy, so a caller may call
// removeOwnView while walking it.
std::vector<WebKitWebView*> ownViewsOf(WebKitNetworkSession* session, const std::string& key) {
    std::vector<WebKitWebView*> views;
    std::string lowered = asciiLowercased(key);
    for (const auto& [view, owner] : ownViews())
        if (owner == lowered && webkit_web_view_get_network_session(view) == session) views.push_back(view);
    return views;
}

}  // namespace mirl::ExtensionScheme
