#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <optional>
#include <vector>

#include "core/extensions/ExtensionNavigation.h"
#include "core/extensions/ExtensionTabs.h"

namespace mirl {

// What a page's web process tells of the page's frames, as extensions know them: the main frame as
// 0, every other by the engine's id of it.
namespace PageFrames {

// Asks which frames the view's page shows, its main frame first; none when it doesn't answer.
// `done` gets the view back.
void ask(WebKitWebView* view, std::function<void(WebKitWebView*, std::vector<InjectionFrame>)> done);

// The navigation a frame other than the main one told of, from its message; none for another
// message or one that doesn't match its shape. The facts carry no tab or time.
std::optional<NavigationEventFacts> readNavigation(WebKitUserMessage* message);

}  // namespace PageFrames

}  // namespace mirl
