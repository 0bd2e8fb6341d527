#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string>

#include "core/extensions/ExtensionCalls.h"

namespace mirl {

// The way between extensions' worlds in the web processes and the browser: which worlds are
// extensions', and who answers the calls of a session's extensions.
namespace ExtensionTransport {

// Answers a call: the result as JSON, or an error's text.
using Reply = std::function<void(bool succeeded, const std::string& text)>;
using Handler = std::function<void(WebKitWebView* view, const ExtensionCallSource& source,
                                   const ExtensionCall& call, Reply reply)>;

// The session's extensions' calls go to `handler` until it is removed.
void setHandler(WebKitNetworkSession* session, Handler handler);
void removeHandler(WebKitNetworkSession* session);

// Takes the view's extension calls; once per view.
void listen(WebKitWebView* view);

// Tells every web process, and those started later, that `world` is the content-script world
// of `key`; before any script of the world is added.
void announceWorld(const std::string& world, const std::string& key);

// The worlds announced so far, as a new web process is given them: a{ss}, floating.
GVariant* worldTable();

// Tells every web process, and those started later, what the API of `key` answers without
// asking (the extension's runtime data as JSON); before any view of the extension loads.
void announceData(const std::string& key, const std::string& data);
// The data of a key; "null" when none was announced.
std::string dataOf(const std::string& key);
// The data announced so far, as a new web process is given it: a{ss}, floating.
GVariant* dataTable();

}  // namespace ExtensionTransport

}  // namespace mirl
