/*
 * Configures the default WebKit context that the program's views share, and keeps notification
 * permissions and spell checking up to date on it. `prepareDefaultWebContext` does the one-time
 * work and connects handlers that run later, as web processes start. Those handlers read the
 * permission table afresh through the source given to `setNotificationPermissionSource`.
 * `updateNotificationPermissions` carries a changed table to processes that are already running.
 */
#include "web/WebContextSetup.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/GLibHandle.h"
#include "core/base/ProgramFolders.h"
#include "core/base/Resources.h"
#include "core/extensions/ExtensionResources.h"
#include "core/web/LanguageTags.h"
#include "web/extensions/ExtensionScheme.h"
#include "web/extensions/ExtensionTransport.h"
#include "web/extensions/WebRequestChannel.h"
#include "webprocess/WebProcessProtocol.h"

namespace mirl {

namespace {

// A function-local static, built on first use. It stays empty until a source is set, and
// `currentNotificationTable` then answers with an empty table.
std::function<std::map<std::string, bool>()>& notificationPermissionSource() {
    static std::function<std::map<std::string, bool>()> source;
    return source;
}

void freeOrigins(GList* list) {
    g_list_free_full(list, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

void initializeNotificationPermissions(WebKitWebContext* context, const std::map<std::string, bool>& table) {
    using OriginList = GLibHandle<GList, freeOrigins>;
    // The lists own their origins and free them when this function returns, after the engine has
    // been given the tables.
    OriginList allowed, denied;
    for (const auto& [origin, allow] : table) {
        WebKitSecurityOrigin* securityOrigin = webkit_security_origin_new_for_uri(origin.c_str());
        if (!securityOrigin) continue;
        OriginList& list = allow ? allowed : denied;
        // Prepending makes a new head, so the handle gives up the old one first; resetting it
        // while it still held the old head would free nodes that the new list contains.
        list.reset(g_list_prepend(list.release(), securityOrigin));
    }
    webkit_web_context_initialize_notification_permissions(context, allowed.get(), denied.get());
}

// The result is a floating reference, which the `@a{sb}` in the callers' formats takes over, so
// callers don't release it.
GVariant* notificationTableVariant(const std::map<std::string, bool>& table) {
    GVariantBuilder entries;
    g_variant_builder_init(&entries, G_VARIANT_TYPE("a{sb}"));
    for (const auto& [origin, allow] : table) g_variant_builder_add(&entries, "{sb}", origin.c_str(), allow);
    return g_variant_builder_end(&entries);
}

std::map<std::string, bool> currentNotificationTable() {
    const auto& source = notificationPermissionSource();
    return source ? source() : std::map<std::string, bool>{};
}

// A new web process: the browser's extension, with the notification table the engine gets too.
void initializeExtensions(WebKitWebContext* context, gpointer) {
    std::string directory = webProcessExtensionsDirectory().string();
    webkit_web_context_set_web_process_extensions_directory(context, directory.c_str());
    // The tuple is positional: frame script, permission table, world table, extension script, data
    // table. Whatever unpacks it in the web process must use the same order and types.
    webkit_web_context_set_web_process_extensions_initialization_user_data(
        context,
        g_variant_new("(s@a{sb}@a{ss}s@a{ss})", pageScript("frame-calls.js").c_str(),
                      notificationTableVariant(currentNotificationTable()), ExtensionTransport::worldTable(),
                      extensionAPIScript().c_str(), ExtensionTransport::dataTable()));
}

void initializeNewProcessNotificationPermissions(WebKitWebContext* context, gpointer) {
    initializeNotificationPermissions(context, currentNotificationTable());
}

}  // namespace

// Setting the source sends nothing by itself; `updateNotificationPermissions` does that.
void setNotificationPermissionSource(std::function<std::map<std::string, bool>()> source) {
    notificationPermissionSource() = std::move(source);
}

void updateNotificationPermissions() {
    // Read once, so that the engine and the running processes get the same table.
    auto table = currentNotificationTable();
    WebKitWebContext* context = webkit_web_context_get_default();
    // The engine's table reaches only processes started from now on; the running ones hear it from
    // the browser's extension.
    initializeNotificationPermissions(context, table);
    webkit_web_context_send_message_to_all_extensions(
        context, webkit_user_message_new(webprocess::notificationPermissions,
                                         g_variant_new("(@a{sb})", notificationTableVariant(table))));
}

std::filesystem::path webProcessExtensionsDirectory() { return runningProgramFolders().webProcessExtensions; }

std::filesystem::path shippedContentRulesDirectory() { return runningProgramFolders().contentRules; }

// May be called repeatedly, as each new off-screen view does. The once flag keeps the scheme from
// being registered twice and the handlers from being connected twice.
void prepareDefaultWebContext() {
    static std::once_flag once;
    std::call_once(once, [] {
        WebKitWebContext* context = webkit_web_context_get_default();
        ExtensionScheme::registerScheme(context);
        // Pages and extensions hear the user's languages as tags: left to itself the engine
        // answers "C" under the C locale.
        auto variable = [](const char* name) {
            const char* value = g_getenv(name);
            // An unset variable counts as an empty one, because a string can't be built from null.
            return std::string(value ? value : "");
        };
        auto languages = userLanguageTags(variable("LANGUAGE"), variable("LC_ALL"), variable("LC_MESSAGES"),
                                          variable("LANG"));
        // The pointers borrow from `languages`, which must stay unchanged until the call below.
        // The closing null marks the end of the array.
        std::vector<const char*> names;
        for (const auto& language : languages) names.push_back(language.c_str());
        names.push_back(nullptr);
        webkit_web_context_set_preferred_languages(context, names.data());
        std::string directory = webProcessExtensionsDirectory().string();
        // Read-only, and only where the sandbox doesn't show it already: a build tree, or a copy
        // installed outside /usr (the sandbox's /tmp, /opt and home are its own or absent).
        std::error_code missing;
        // The overload with an error code reports a missing or unreadable folder as false instead
        // of throwing, and the path is then not added.
        if (needsWebSandboxPath(directory) && std::filesystem::is_directory(directory, missing))
            webkit_web_context_add_path_to_sandbox(context, directory.c_str(), TRUE);
        // Connected here, before the context is used for a view, so that the first web process
        // gets its extension as well.
        g_signal_connect(context, "initialize-web-process-extensions", G_CALLBACK(initializeExtensions),
                         nullptr);
        WebRequestChannel::prepare(context);
        g_signal_connect(context, "initialize-notification-permissions",
                         G_CALLBACK(initializeNewProcessNotificationPermissions), nullptr);
    });
}

bool spellCheckingEnabled() {
    return webkit_web_context_get_spell_checking_enabled(webkit_web_context_get_default());
}

void setSpellCheckingEnabled(bool enabled) {
    WebKitWebContext* context = webkit_web_context_get_default();
    if (enabled) {
        // The user's languages, as the locale names them ("de_DE", not "de_DE.UTF-8").
        std::vector<std::string> languages;
        // GLib lists variants from most to least specific. For "de_DE.UTF-8" that is
        // "de_DE.UTF-8", "de_DE", "de.UTF-8", "de" and "C", of which "de_DE" and "de" remain.
        for (const char* const* name = g_get_language_names(); *name; ++name) {
            std::string language = *name;
            if (language == "C" || language == "POSIX" || language.find('.') != std::string::npos ||
                language.find('@') != std::string::npos)
                continue;
            languages.push_back(language);
        }
        // Under the plain C locale the filter leaves nothing, so spell checking falls back to US
        // English.
        if (languages.empty()) languages.push_back("en_US");
        std::vector<const char*> pointers;
        for (const auto& language : languages) pointers.push_back(language.c_str());
        pointers.push_back(nullptr);
        webkit_web_context_set_spell_checking_languages(context, pointers.data());
    }
    // Turning checking off leaves the language list alone; turning it on sets the list first, from
    // the current locale.
    webkit_web_context_set_spell_checking_enabled(context, enabled);
}

}  // namespace mirl
