#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/JsonFwd.h"

namespace mirl {

class Url;

// What a tab shows: a web page or one of the browser's own pages. Stored by its raw value.
enum class BrowserPage {
    web,
    ask,
    history,
    downloads,
    favorites,
    cookies,
    settings,
    extensions,
    profiles,
    about
};

const char* toString(BrowserPage page);  // the raw value
std::optional<BrowserPage> browserPageFromString(std::string_view rawValue);
const std::vector<BrowserPage>& allBrowserPages();

// Title, one-line summary and internal address ("mirl://" + host) of a page.
const char* title(BrowserPage page);
const char* summary(BrowserPage page);
std::string address(BrowserPage page);
// The settings section a page stands for: "general" for settings, "extensions" and "profiles"
// for theirs; none for every other page.
std::optional<std::string> settingsSection(BrowserPage page);

// The built-in page an internal address names: scheme "mirl" in any case, a known host in any
// case ("new-tab" for the start page, "bookmarks" or "favorites"), no user, password or port,
// path empty or "/", no query and no fragment.
std::optional<BrowserPage> browserPageFromInternalURL(const Url& url);
std::optional<BrowserPage> browserPageFromInternalURL(std::string_view address);

void toJson(JsonWriter& out, BrowserPage value);
void fromJson(const JsonIn& in, BrowserPage& out);

}  // namespace mirl
