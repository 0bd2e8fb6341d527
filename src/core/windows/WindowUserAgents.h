#pragma once

#include <optional>
#include <string>

#include "core/model/UserAgentMode.h"

namespace mirl {

class WindowContext;

// The user agent a site is given: a preset or a custom text, stored in the profile's settings of
// the selected tab's site and applied by reloading the tab. Composed by the window, of which it
// uses only the context.
class WindowUserAgents {
public:
    explicit WindowUserAgents(WindowContext& window) : window_(window) {}
    WindowUserAgents(const WindowUserAgents&) = delete;
    WindowUserAgents& operator=(const WindowUserAgents&) = delete;

    // The agent the selected tab's site is given: its stored choice, else the app's.
    UserAgentMode selectedSiteMode() const;
    // Stores the agent for the selected tab's site and reloads the tab with it; a custom agent
    // that is not valid stores nothing.
    void setMode(UserAgentMode mode, const std::optional<std::string>& custom = std::nullopt);
    // Asks for a custom agent for the selected tab's site in a sheet.
    void promptForCustom();

private:
    WindowContext& window_;
};

}  // namespace mirl
