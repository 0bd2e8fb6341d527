#pragma once

#include <sigc++/signal.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/base/Published.h"

namespace mirl {

struct PopularSite {
    std::string title;
    std::string address;
    bool operator==(const PopularSite&) const = default;
};

// The catalogue of popular sites for suggestions and the start page. Deliberately minimal
// until the site-services task lands: no built-in list and no remote fetch yet.
class PopularSites {
public:
    sigc::signal<void()> objectWillChange;
    Published<std::vector<PopularSite>> entries{objectWillChange, {}};

    // Loads the saved catalogue of the data folder and, when `remote` is set, refreshes it
    // from the network; `done` runs when that is over. No failure reaches the caller.
    void load(const std::filesystem::path& directory, bool remote, std::function<void()> done);
};

}  // namespace mirl
