/*
 * Packs listeners, asks and answers into GVariants, reads them back, and decides which listener an
 * address and type concern. Asks and answers travel as plain bytes: the encode functions serialize
 * a tuple, and the read functions pass the bytes through readVariant, which checks size and form
 * before a field is touched. Listener lists stay GVariants and are checked by type instead. The
 * matching half is free of state: listenerHears compares event and type, then tries each pattern
 * with patternMatches, which takes scheme, port, host and path in turn.
 */
#include "core/extensions/WebRequestMessages.h"

#include <algorithm>
#include <array>
#include <memory>

#include "core/base/GLibHandle.h"

namespace mirl::webrequest {

namespace {

// The tuple's shape is repeated in the format strings of encodeAsk and readAsk, where "@" and "&"
// only say how a value is passed. All three must change together, as both sides rely on the same
// field order.
constexpr const char* askType = "(tttsssssa(ss)bsqxx)";
// The second "b" says whether headers were given, which the list alone can't tell when it is
// empty.
constexpr const char* answerType = "(tbsba(ss))";

// Returns a floating reference, which the "@a(ss)" of the enclosing g_variant_new takes over; the
// caller must not unref it.
GVariant* headersVariant(const Headers& headers) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ss)"));
    for (const auto& [name, value] : headers)
        g_variant_builder_add(&builder, "(ss)", name.c_str(), value.c_str());
    return g_variant_builder_end(&builder);
}

// "&s" lends pointers into the variant's own data, so the names and values are copied into strings
// while `value` is still held.
Headers readHeaders(GVariant* value) {
    Headers headers;
    GVariantIter iter;
    g_variant_iter_init(&iter, value);
    const char* name = nullptr;
    const char* text = nullptr;
    while (g_variant_iter_next(&iter, "(&s&s)", &name, &text)) headers.emplace_back(name, text);
    return headers;
}

std::vector<std::string> readStrings(GVariant* value) {
    std::vector<std::string> strings;
    GVariantIter iter;
    g_variant_iter_init(&iter, value);
    const char* text = nullptr;
    while (g_variant_iter_next(&iter, "&s", &text)) strings.emplace_back(text);
    return strings;
}

// Floating like the result of headersVariant, and consumed by the "@as" places in
// listenersVariant.
GVariant* stringsVariant(const std::vector<std::string>& strings) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const auto& text : strings) g_variant_builder_add(&builder, "s", text.c_str());
    return g_variant_builder_end(&builder);
}

// Takes ownership of a floating variant and copies its serialized bytes out, so the variant can be
// released on return.
std::string bytesOf(GVariant* floating) {
    GVariantHandle value(g_variant_ref_sink(floating));
    const auto* data = static_cast<const char*>(g_variant_get_data(value.get()));
    // GLib may return null for a value of size zero, and a std::string must not be built from
    // null.
    return std::string(data ? data : "", g_variant_get_size(value.get()));
}

// The value the bytes hold as `type`, in normal form, or none: bytes of another shape (or not in
// normal form, which a writer of ours never makes) are refused.
GVariantHandle readVariant(std::string_view bytes, const char* type) {
    // Tested first, so an oversized message costs no copy.
    if (bytes.size() > maximumSocketMessageBytes) return nullptr;
    // GVariant reads its data in place; a copy it owns keeps the alignment it needs.
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    // FALSE tells GLib that the data is unchecked, which makes the normal form test below really
    // inspect it. The variant keeps its own reference to the bytes, so ours can be dropped right
    // after.
    GVariantHandle value(g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE(type), data, FALSE)));
    g_bytes_unref(data);
    if (!g_variant_is_normal_form(value.get())) return nullptr;
    return value;
}

// The sizes must be compared first, because std::equal reads as many characters from `b` as `a`
// has. Only ASCII letters are folded, whatever the locale.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return g_ascii_tolower(x) == g_ascii_tolower(y);
           });
}

// Whether `text` matches `glob`, where "*" stands for any run of characters.
bool globMatches(std::string_view glob, std::string_view text) {
    // `star` is the position of the last "*" seen, and `mark` is where in the text the part after
    // it was last tried.
    std::size_t g = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        // Tested before the literal comparison, so a "*" in the glob is a wildcard even where the
        // text has a "*" too. It starts out matching nothing.
        if (g < glob.size() && glob[g] == '*') {
            star = g++;
            mark = t;
        } else if (g < glob.size() && glob[g] == text[t]) {
            ++g;
            ++t;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last "*" swallows one more character and the rest is tried again.
            // With glob "/a*c" and text "/abcbc", the first "c" leaves "bc" over, so the star
            // grows until it covers "bcb" and the final "c" matches.
            g = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (g < glob.size() && glob[g] == '*') ++g;
    // The text is used up here; anything but stars left in the glob means it wanted more.
    return g == glob.size();
}

// Query and fragment are cut off first, so "/x.js?v=1.2" gives "js" and not "2". A dot before the
// last slash belongs to a folder or the host and gives an empty result.
std::string_view pathExtension(std::string_view url) {
    auto end = url.find_first_of("?#");
    std::string_view path = url.substr(0, end);
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return path.substr(dot + 1);
}

}  // namespace

// The result is floating, so whoever receives it has to sink it or pass it on to a call that does.
GVariant* listenersVariant(const std::vector<ListenerFilter>& listeners) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE(listenersType));
    for (const auto& listener : listeners)
        g_variant_builder_add(&builder, "(ssbb@as@as)", listener.key.c_str(), listener.event.c_str(),
                              listener.blocking, listener.requestHeaders, stringsVariant(listener.urls),
                              stringsVariant(listener.types));
    return g_variant_builder_end(&builder);
}

// None means a null value or another type, whereas an empty list is a valid result. The type test
// also makes the fixed format string below fit every entry.
std::optional<std::vector<ListenerFilter>> readListeners(GVariant* value) {
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE(listenersType))) return std::nullopt;
    std::vector<ListenerFilter> listeners;
    GVariantIter iter;
    g_variant_iter_init(&iter, value);
    while (GVariant* entry = g_variant_iter_next_value(&iter)) {
        // g_variant_iter_next_value returns a reference of our own for each entry. The handle
        // releases it after the borrowed key and event have been copied.
        GVariantHandle held(entry);
        ListenerFilter listener;
        const char* key = nullptr;
        const char* event = nullptr;
        gboolean blocking = FALSE;
        gboolean headers = FALSE;
        GVariant* urls = nullptr;
        GVariant* types = nullptr;
        g_variant_get(entry, "(&s&sbb@as@as)", &key, &event, &blocking, &headers, &urls, &types);
        // "@as" hands out new references, unlike the "&s" strings, so they need handles.
        GVariantHandle heldURLs(urls), heldTypes(types);
        listener.key = key;
        listener.event = event;
        listener.blocking = blocking;
        listener.requestHeaders = headers;
        listener.urls = readStrings(urls);
        listener.types = readStrings(types);
        listeners.push_back(std::move(listener));
    }
    return listeners;
}

std::string encodeAsk(const Ask& ask) {
    // g_variant_new takes variable arguments and can't convert them, so each number is cast to the
    // exact width its format letter reads. A wrong width would shift all the arguments after it.
    return bytesOf(g_variant_new("(tttsssss@a(ss)bsqxx)", static_cast<guint64>(ask.id),
                                 static_cast<guint64>(ask.requestID), static_cast<guint64>(ask.pageID),
                                 ask.event.c_str(), ask.url.c_str(), ask.method.c_str(), ask.type.c_str(),
                                 ask.initiator.c_str(), headersVariant(ask.requestHeaders), ask.wantsAnswer,
                                 ask.redirectURL.c_str(), static_cast<guint16>(ask.statusCode),
                                 static_cast<gint64>(ask.frameID), static_cast<gint64>(ask.parentFrameID)));
}

// None for bytes that readVariant refuses; otherwise every field is set from the message.
std::optional<Ask> readAsk(std::string_view bytes) {
    GVariantHandle value = readVariant(bytes, askType);
    if (!value) return std::nullopt;
    Ask ask;
    guint64 id = 0, request = 0, page = 0;
    const char *event = nullptr, *url = nullptr, *method = nullptr, *type = nullptr, *initiator = nullptr,
               *redirect = nullptr;
    GVariant* headers = nullptr;
    gboolean wants = FALSE;
    guint16 status = 0;
    gint64 frame = 0, parentFrame = -1;
    g_variant_get(value.get(), "(ttt&s&s&s&s&s@a(ss)b&sqxx)", &id, &request, &page, &event, &url, &method,
                  &type, &initiator, &headers, &wants, &redirect, &status, &frame, &parentFrame);
    // The strings point into `value` and need no release, but the header list came through "@" and
    // is ours to drop.
    GVariantHandle heldHeaders(headers);
    ask.id = id;
    ask.requestID = request;
    ask.pageID = page;
    ask.event = event;
    ask.url = url;
    ask.method = method;
    ask.type = type;
    ask.initiator = initiator;
    ask.requestHeaders = readHeaders(headers);
    ask.wantsAnswer = wants;
    ask.redirectURL = redirect;
    ask.statusCode = status;
    ask.frameID = frame;
    ask.parentFrameID = parentFrame;
    return ask;
}

std::string encodeAnswer(const Answer& answer) {
    // Headers that weren't given are written as an empty list with the flag false, since the tuple
    // has no place for a missing value.
    return bytesOf(g_variant_new("(tbsb@a(ss))", static_cast<guint64>(answer.id), answer.cancel,
                                 answer.redirectURL.c_str(), answer.requestHeaders.has_value(),
                                 headersVariant(answer.requestHeaders.value_or(Headers{}))));
}

std::optional<Answer> readAnswer(std::string_view bytes) {
    GVariantHandle value = readVariant(bytes, answerType);
    if (!value) return std::nullopt;
    Answer answer;
    guint64 id = 0;
    gboolean cancel = FALSE, given = FALSE;
    const char* redirect = nullptr;
    GVariant* headers = nullptr;
    g_variant_get(value.get(), "(tb&sb@a(ss))", &id, &cancel, &redirect, &given, &headers);
    GVariantHandle heldHeaders(headers);
    answer.id = id;
    answer.cancel = cancel;
    answer.redirectURL = redirect;
    // Without the flag requestHeaders stays unset, which keeps "no change" apart from "an empty
    // list".
    if (given) answer.requestHeaders = readHeaders(headers);
    return answer;
}

bool patternMatches(std::string_view pattern, std::string_view url) {
    // Comes before "<all_urls>", so even that pattern covers only the schemes of observedScheme.
    if (!observedScheme(url)) return false;
    if (pattern == "<all_urls>") return true;
    auto schemeEnd = pattern.find("://");
    auto urlSchemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos || urlSchemeEnd == std::string_view::npos) return false;
    std::string_view scheme = pattern.substr(0, schemeEnd);
    std::string_view urlScheme = url.substr(0, urlSchemeEnd);
    if (scheme == "*") {
        if (urlScheme != "http" && urlScheme != "https" && urlScheme != "ws" && urlScheme != "wss")
            return false;
    } else if (!equalsIgnoringCase(scheme, urlScheme)) {
        return false;
    }
    std::string_view rest = pattern.substr(schemeEnd + 3);
    std::string_view urlRest = url.substr(urlSchemeEnd + 3);
    auto slash = rest.find('/');
    if (slash == std::string_view::npos) return false;
    std::string_view host = rest.substr(0, slash);
    std::string_view path = rest.substr(slash);
    auto urlSlash = urlRest.find_first_of("/?#");
    std::string_view authority = urlRest.substr(0, urlSlash);
    std::string_view urlPath =
        urlSlash == std::string_view::npos ? std::string_view("/") : urlRest.substr(urlSlash);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    std::string_view urlHost = authority;
    std::string_view urlPort;
    // An IPv6 address has colons of its own, so the port is looked for only after the bracket:
    // "[::1]:8080" gives host "[::1]" and port "8080".
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        urlHost = authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1);
        if (close != std::string_view::npos && close + 1 < authority.size() && authority[close + 1] == ':')
            urlPort = authority.substr(close + 2);
    } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
        urlHost = authority.substr(0, colon);
        urlPort = authority.substr(colon + 1);
    }
    std::string_view patternPort;
    // A pattern without a port, or with ":*", accepts any; otherwise the port's text must be
    // equal.
    bool anyPort = true;
    if (!host.empty() && host.front() != '[') {
        if (auto colon = host.find(':'); colon != std::string_view::npos) {
            patternPort = host.substr(colon + 1);
            host = host.substr(0, colon);
            anyPort = patternPort == "*";
        }
    }
    if (!anyPort && patternPort != urlPort) return false;
    // "*.example.com" accepts example.com itself and hosts below it. For "a.example.com" the
    // character before the last 11 is a dot, so it matches; for "notexample.com" it is a "t", so
    // it doesn't. The length test keeps the unsigned index from wrapping on shorter hosts.
    if (host != "*") {
        bool subdomains = host.starts_with("*.");
        if (subdomains) host.remove_prefix(2);
        bool same = equalsIgnoringCase(host, urlHost);
        bool below = subdomains && urlHost.size() > host.size() + 1 &&
                     urlHost[urlHost.size() - host.size() - 1] == '.' &&
                     equalsIgnoringCase(urlHost.substr(urlHost.size() - host.size()), host);
        if (!same && !below) return false;
    }
    // The path part of a pattern covers the query too, as in other browsers.
    std::string_view fullPath = urlPath.substr(0, urlPath.find('#'));
    // The fragment is cut off before matching, and unlike the host the path is compared with
    // regard to case.
    return globMatches(path, fullPath);
}

// An empty type list lets every type through, but an empty pattern list hears nothing, because
// any_of over no elements is false.
bool listenerHears(const ListenerFilter& listener, std::string_view event, std::string_view url,
                   std::string_view type) {
    if (listener.event != event) return false;
    if (!listener.types.empty() &&
        std::find(listener.types.begin(), listener.types.end(), type) == listener.types.end())
        return false;
    return std::any_of(listener.urls.begin(), listener.urls.end(),
                       [&](const std::string& pattern) { return patternMatches(pattern, url); });
}

std::string resourceTypeOf(std::string_view accept, bool mainDocument, std::string_view url) {
    if (accept.starts_with("text/html")) return mainDocument ? "main_frame" : "sub_frame";
    if (accept.starts_with("image/")) return "image";
    if (accept.starts_with("text/css")) return "stylesheet";
    std::string extension(pathExtension(url));
    for (auto& c : extension) c = g_ascii_tolower(c);
    struct Known {
        const char* extension;
        const char* type;
    };
    // The types named here must also be in the list readRequestListener accepts, or no listener
    // could filter for them.
    static constexpr std::array<Known, 18> known{{
        {"js", "script"},
        {"mjs", "script"},
        {"css", "stylesheet"},
        {"woff", "font"},
        {"woff2", "font"},
        {"ttf", "font"},
        {"otf", "font"},
        {"png", "image"},
        {"gif", "image"},
        {"jpg", "image"},
        {"jpeg", "image"},
        {"webp", "image"},
        {"svg", "image"},
        {"mp4", "media"},
        {"webm", "media"},
        {"mp3", "media"},
        {"ogg", "media"},
        {"m3u8", "media"},
    }};
    for (const auto& entry : known)
        if (extension == entry.extension) return entry.type;
    // Also the result for an address without an extension.
    return "other";
}

bool observedScheme(std::string_view url) {
    for (std::string_view scheme : {"http://", "https://", "ws://", "wss://"})
        if (url.size() >= scheme.size() && equalsIgnoringCase(url.substr(0, scheme.size()), scheme))
            return true;
    return false;
}

}  // namespace mirl::webrequest
