#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/JsonValue.h"
#include "core/base/UrlValue.h"
#include "core/base/Uuid.h"
#include "core/web/PageNavigation.h"

namespace mirl {

// An article taken from a page for the reading view: one per extraction.
struct ReaderDocument {
    Uuid id;
    // The page the article came from; the reading view's base address.
    Url originalURL;
    std::string title;
    // The article as plain text.
    std::string text;
    // The article as HTML, inserted into the document unchanged.
    std::string body;
    // The name the page gives its site (og:site_name, application-name), cleaned; empty when none.
    std::string siteName;

    // What the header names the article's site by: the page's own site name, else the host.
    std::string site() const;
    // The whole reading document: a policy that refuses every script, frame, plug-in, form and
    // base element and loads images from https and data addresses only, the stylesheet, the
    // site and the title over the article.
    std::string html(bool dark) const;
};

// A site name a page declares, as the reading view may show it: blanks (tabs and line breaks
// too) in a row read as one, at most 100 characters; empty when it holds other control or
// direction characters (a name that would reorder or hide text around it) or only blanks.
std::string readerSiteName(std::string_view declared);

// & < > " and ' as character references, for text and attribute values.
std::string escapedHTML(std::string_view text);

// The reading document's Content-Security-Policy.
inline constexpr const char* readerContentSecurityPolicy =
    "default-src 'none'; img-src https: data:; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'; "
    "frame-src 'none'; object-src 'none'";

inline constexpr const char* noReadableArticleMessage = "No readable article was found on this page.";

// The article the extraction script answered, or none: its answer must be an object whose
// text and body are strings (the title may be missing or empty: then `tabTitle`).
std::optional<ReaderDocument> readerDocumentFrom(const JsonValue& answer, const Url& originalURL,
                                                 const std::string& tabTitle);

// What the reading view shows its clicks against: whether the tab, its window and the article
// are still those the view was made for.
struct ReaderCurrency {
    bool tabExists = false;
    bool windowExists = false;
    Uuid tabNavigationID;
    Uuid viewNavigationID;
    std::optional<Uuid> tabDocumentID;
    Uuid viewDocumentID;
    std::optional<Uuid> selectedTabID;
    Uuid tabID;
    Uuid selectedProfileID;
    Uuid tabProfileID;
};
bool isReaderCurrent(const ReaderCurrency& currency);

// What a click (or any navigation) inside the reading view does.
struct ReaderNavigationDecision {
    NavigationPolicy policy = NavigationPolicy::cancel;
    // The address the window opens instead, in a new tab when `newTab`.
    std::optional<std::string> open;
    bool newTab = false;
};
ReaderNavigationDecision decideReaderNavigation(bool current, bool initializing, const NavigationAction& action,
                                                const Url& originalURL);

}  // namespace mirl
