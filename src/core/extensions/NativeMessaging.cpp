/*
 * Decides how a one-off message from an extension is answered, without carrying out any effect.
 * The host is checked first, then user-script calls are passed on, and the remaining operations
 * need the sender's record; handlers that need a permission check it before anything else. The
 * result is a reply, an error or an action for the caller to perform. Everything a decision
 * depends on comes in through the arguments, and nothing is stored here.
 */
#include "core/extensions/NativeMessaging.h"

#include <algorithm>
#include <cctype>

#include "core/extensions/ExtensionThemes.h"

namespace mirl {

namespace {

constexpr std::size_t longestHiddenDocumentText = 4096;
constexpr std::size_t longestErrorReport = 512;
constexpr std::size_t mostErrorReports = 5;
constexpr const char* backgroundErrorPrefix = "Background error: ";

NativeMessageDecision replying(JsonValue value) {
    NativeMessageDecision decision;
    decision.value = std::move(value);
    return decision;
}

// An error keeps the kind `reply`, so the caller has to look at `error` before using `value`.
NativeMessageDecision failing(std::string text) {
    NativeMessageDecision decision;
    decision.error = std::move(text);
    return decision;
}

bool granted(const InstalledExtension& record, std::string_view permission) {
    return std::find(record.permissions.begin(), record.permissions.end(), permission) !=
           record.permissions.end();
}

// The first characters of UTF-8 text, never cutting one in two.
std::string firstCharacters(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    // Each pass takes one leading byte and the continuation bytes (10xxxxxx) after it, so "é!" cut
    // to one character keeps two bytes. Text shorter than the count comes back whole.
    for (std::size_t seen = 0; at < text.size() && seen < count; ++seen) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return text.substr(0, at);
}

// Empty text counts as blank too.
bool blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

std::string withoutEvery(std::string text, std::string_view part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
    return text;
}

struct Origin {
    std::optional<std::string> scheme;
    std::optional<std::string> host;
};

// The scheme and host of an absolute address, and whether it names a user or password.
std::optional<Origin> originOf(const std::string& address, bool& credentials) {
    // Text without "://", or with nothing before it, has no origin. On these early returns
    // `credentials` is left untouched, so callers set it to false first.
    auto separator = address.find("://");
    if (separator == std::string::npos || separator == 0) return std::nullopt;
    Origin origin;
    origin.scheme = address.substr(0, separator);
    for (char c : *origin.scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    auto rest = address.substr(separator + 3);
    // The authority ends at the first "/", "?" or "#", or at the end of the text. An "@" later in
    // the path is therefore not taken for a user name, and a port stays part of the host.
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    credentials = authority.find('@') != std::string::npos;
    if (!authority.empty()) origin.host = authority;
    return origin;
}

// The caller has already made sure that there is a record and that the operation is one of the
// three offscreen ones, so whatever passes the first two comparisons is a creation.
NativeMessageDecision hiddenDocument(const std::string& operation, const JsonValue* args,
                                     const NativeMessageInputs& inputs) {
    if (!granted(*inputs.record, "offscreen")) return failing("offscreen permission was not granted");
    if (operation == "offscreen.hasDocument") return replying(inputs.hasHiddenDocument);
    if (operation == "offscreen.closeDocument") {
        if (!inputs.hasHiddenDocument) return failing("The extension has no hidden document to close.");
        NativeMessageDecision decision;
        decision.kind = NativeMessageDecision::Kind::closeHiddenDocument;
        return decision;
    }
    // An extension has one hidden document at a time; this is tested before the arguments are
    // read.
    if (inputs.hasHiddenDocument) return failing("The extension already has a hidden document.");
    const std::string* url = args ? stringMember(*args, "url") : nullptr;
    // The limit counts bytes, not characters.
    if (!url || url->size() > longestHiddenDocumentText) return failing(hiddenDocumentRefusal);
    bool credentials = false;
    auto target = originOf(*url, credentials);
    bool baseCredentials = false;
    auto base = originOf(inputs.baseURL, baseCredentials);
    if (!target || !base || target->scheme != base->scheme || target->host != base->host || credentials)
        return failing(hiddenDocumentRefusal);
    // `args` cannot be null here, because the url was read from it.
    const JsonValue* reasons = args->find("reasons");
    if (!reasons || !reasons->isArray() || reasons->asArray().empty()) return failing(hiddenDocumentRefusal);
    // Every listed reason must be one of the two; a single other entry refuses the request.
    for (const auto& reason : reasons->asArray())
        if (!reason.isString() || (reason.asString() != "BLOBS" && reason.asString() != "DOM_PARSER"))
            return failing(hiddenDocumentRefusal);
    const std::string* justification = stringMember(*args, "justification");
    if (!justification || justification->empty() || justification->size() > longestHiddenDocumentText)
        return failing(hiddenDocumentRefusal);
    NativeMessageDecision decision;
    decision.kind = NativeMessageDecision::Kind::createHiddenDocument;
    decision.url = *url;
    return decision;
}

NativeMessageDecision errorReport(const JsonValue* args, const InstalledExtension& record) {
    const std::string* message = args ? stringMember(*args, "message") : nullptr;
    if (!message || blank(*message)) return failing("Missing background error message");
    NativeMessageDecision decision;
    decision.kind = NativeMessageDecision::Kind::reportError;
    // Stored lines carry the prefix and the shortened text, so the report is put in that form
    // before it is compared. Two long messages that agree in their first 512 characters count as
    // the same report.
    std::string report = backgroundErrorPrefix + firstCharacters(*message, longestErrorReport);
    std::size_t reports = 0;
    bool known = false;
    for (const auto& line : record.diagnostics.value_or(std::vector<std::string>{})) {
        // Diagnostics from other sources share this list and do not use up the error reports'
        // quota.
        if (!line.starts_with(backgroundErrorPrefix)) continue;
        ++reports;
        if (line == report) known = true;
    }
    // A repeated report, or a new one once five are stored, leaves `diagnostic` unset. The
    // decision is still reportError, so the extension is not told that the report was dropped.
    if (!known && reports < mostErrorReports) decision.diagnostic = report;
    return decision;
}

NativeMessageDecision currentTheme(const NativeMessageInputs& inputs) {
    // With an active theme both the colors and the scheme come from it; the system setting counts
    // only without one.
    bool dark = inputs.activeTheme ? isDark(*inputs.activeTheme) : inputs.systemDark;
    auto colors = inputs.activeTheme ? hexColors(*inputs.activeTheme) : defaultHexColors(dark);
    JsonValue::Object named;
    for (const auto& [name, hex] : colors) named.emplace_back(name, hex);
    return replying(
        JsonValue::object({{"colors", JsonValue::object(std::move(named))},
                           {"properties", JsonValue::object({{"color_scheme", dark ? "dark" : "light"}})}}));
}

NativeMessageDecision themeChange(const std::string& operation, const JsonValue* args,
                                  const InstalledExtension& record) {
    if (!granted(record, "theme")) return failing("theme permission was not granted");
    // Tested before the operation is told apart, so a reset that names a window is refused as
    // well.
    if (args && args->contains("windowId"))
        return failing("mirl applies extension themes per profile; window-specific themes are unsupported");
    NativeMessageDecision decision;
    decision.kind = NativeMessageDecision::Kind::setTheme;
    // `theme` is left unset, which means clearing the stored one.
    if (operation == "theme.reset") return decision;
    const JsonValue* theme = args ? args->find("theme") : nullptr;
    if (!theme || !theme->isObject()) return failing("A theme with interface colors is required.");
    try {
        decision.theme = colorThemeFromManifest(*theme);
    } catch (const std::exception& error) {
        // A theme that cannot be read becomes an error reply, so the exception does not leave the
        // decision.
        return failing(error.what());
    }
    return decision;
}

}  // namespace

JsonValue platformInfo() {
#if defined(__x86_64__)
    const char* arch = "x86-64";
    const char* nacl = "x86-64";
#elif defined(__aarch64__)
    // The only build whose two names differ.
    const char* arch = "arm64";
    const char* nacl = "arm";
#elif defined(__arm__)
    const char* arch = "arm";
    const char* nacl = "arm";
#elif defined(__i386__)
    const char* arch = "x86-32";
    const char* nacl = "x86-32";
#elif defined(__mips64)
    const char* arch = "mips64";
    const char* nacl = "mips64";
#else
    const char* arch = "unknown";
    const char* nacl = "unknown";
#endif
    return JsonValue::object({{"os", "linux"}, {"arch", arch}, {"nacl_arch", nacl}});
}

std::optional<std::string> nativePortRefusal(const std::optional<std::string>& host, bool hasUserScripts) {
    // An absent host compares unequal to the name and is refused; no value returned means the port
    // is accepted.
    if (host == userScriptsHost && hasUserScripts) return std::nullopt;
    return std::string(arbitraryHostRefusal);
}

NativeMessageDecision decideNativeMessage(const JsonValue& message, const std::optional<std::string>& host,
                                          const NativeMessageInputs& inputs) {
    if (host != compatibilityHost) return failing(arbitraryHostRefusal);
    const std::string* operation = message.isObject() ? stringMember(message, "operation") : nullptr;
    const JsonValue* args = message.isObject() ? message.find("args") : nullptr;
    // Arguments that are not an object are treated as absent, so the handlers only have to test
    // for null.
    if (args && !args->isObject()) args = nullptr;
    // Comes before the record check, so a sender with a user-script manager is served even without
    // a record. Without a manager, the operation falls through to the refusals below.
    if (operation && operation->starts_with("userScripts.") && inputs.hasUserScripts) {
        NativeMessageDecision decision;
        decision.kind = NativeMessageDecision::Kind::userScripts;
        // Drops the 12 characters of "userScripts.", so "userScripts.register" is passed on as
        // "register".
        decision.method = operation->substr(12);
        if (args) decision.arguments = *args;
        return decision;
    }
    // From here on both pointers are set, which the dereferences below and in the handlers rely
    // on.
    if (!inputs.record || !operation) return failing(arbitraryHostRefusal);
    const auto& record = *inputs.record;
    if (*operation == "offscreen.hasDocument" || *operation == "offscreen.createDocument" ||
        *operation == "offscreen.closeDocument")
        return hiddenDocument(*operation, args, inputs);
    if (*operation == "runtime.reportError") return errorReport(args, record);
    if (*operation == "runtime.getBrowserInfo")
        return replying(JsonValue::object({{"name", "mirl"},
                                           {"vendor", "Tavi"},
                                           {"version", inputs.version},
                                           {"buildID", inputs.buildID}}));
    if (*operation == "runtime.getPlatformInfo") return replying(platformInfo());
    if (*operation == "theme.getCurrent") return currentTheme(inputs);
    if (*operation == "theme.update" || *operation == "theme.reset")
        return themeChange(*operation, args, record);
    if (*operation == "fontSettings.getFontList") {
        if (!granted(record, "fontSettings")) return failing("fontSettings permission was not granted");
        // Sorted in a copy, since the inputs are read-only.
        auto names = inputs.fonts;
        std::sort(names.begin(), names.end());
        JsonValue list = JsonValue::array();
        for (const auto& name : names)
            list.push_back(JsonValue::object({{"fontId", name}, {"displayName", name}}));
        return replying(std::move(list));
    }
    // "unsupported.tabs.foo" is reported as "tabs.foo".
    return failing("unsupported extension API: " + withoutEvery(*operation, "unsupported."));
}

}  // namespace mirl
