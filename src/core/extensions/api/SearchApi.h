#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/extensions/api/ExtensionApi.h"
#include "core/model/SearchEngine.h"

namespace mirl {

class Url;

// Where a search's results show: the current tab, a new tab, a new window.
enum class SearchDisposition { currentTab, newTab, newWindow };

// The engine typed searches go to, as the preferences set it.
struct SearchSettings {
    SearchEngine engine = SearchEngine::google;
    std::optional<std::string> customTemplate;
};

// What the search namespace asks of the browser for one profile.
class SearchHost {
public:
    virtual ~SearchHost() = default;

    virtual SearchSettings settings() = 0;
    // Opens the results page in the profile's tab with the number, or where `disposition` says
    // (the current tab: the selected tab of the window acting for the profile). Throws
    // ExtensionCallError when the tab isn't one of the profile's.
    virtual void open(const Url& results, std::optional<std::int64_t> tab, SearchDisposition disposition) = 0;
};

// "search": text searched with the default engine as the address bar searches it (query), and
// the engines the user may pick, each by its name (get, search).
std::unique_ptr<ExtensionApiNamespace> makeSearchApi(std::shared_ptr<SearchHost> host);

}  // namespace mirl
