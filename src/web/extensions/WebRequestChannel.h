#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <vector>

#include "core/extensions/WebRequestMessages.h"

namespace mirl {

// The browser's side of the web processes' request sockets (see core/extensions/
// WebRequestMessages.h): each web process asks for its socket as it starts; what it writes there
// is read on the main loop and handed to the handlers, and their answers go back as they come.
namespace WebRequestChannel {

using Answer = std::function<void(const webrequest::Answer&)>;
// Takes an ask of a page it knows, and answers it (once) where the web process waits; false for a
// page it doesn't know.
using Handler = std::function<bool(const webrequest::Ask&, Answer&)>;

// Serves the context's web processes; before the first starts.
void prepare(WebKitWebContext* context);

// The asks of the pages `owner` knows go to `handler` until it is removed.
void setHandler(const void* owner, Handler handler);
void removeHandler(const void* owner);

// The request listeners of `owner`'s extensions: every web process hears the listeners of all
// owners.
void setListeners(const void* owner, std::vector<webrequest::ListenerFilter> listeners);

}  // namespace WebRequestChannel

}  // namespace mirl
