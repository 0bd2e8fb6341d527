#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mirl {

// The content scripts and style sheets of a profile's loaded extensions, kept per network
// session and put into the content manager of every view of that session.
namespace ExtensionContentScripts {

struct Scripts {
    std::vector<std::shared_ptr<WebKitUserScript>> scripts;
    std::vector<std::shared_ptr<WebKitUserStyleSheet>> styleSheets;
};

// Puts the session's extension scripts and request rules into the view's content manager and keeps it current
// with later changes. A view calls it once made and again after it removed all its scripts.
void install(WebKitWebView* view);

// The views of the session that take its extensions' scripts.
std::vector<WebKitWebView*> viewsOf(WebKitNetworkSession* session);

// Replaces what `key` injects into the session's views.
void set(WebKitNetworkSession* session, const std::string& key, Scripts scripts);
void remove(WebKitNetworkSession* session, const std::string& key);

// Tells `observer` of each view of the session that takes its extensions' scripts: those there
// now and those made later, once each, until the owner stops observing.
void observeViews(WebKitNetworkSession* session, const void* owner,
                  std::function<void(WebKitWebView*)> observer);
void stopObservingViews(const void* owner);

// Replaces the compiled request rules `key` puts into the session's views; none removes them.
// Each owner's filter needs an identifier of its own: the engine keeps one filter per identifier.
void setFilter(WebKitNetworkSession* session, const std::string& key,
               std::shared_ptr<WebKitUserContentFilter> filter);

}  // namespace ExtensionContentScripts

}  // namespace mirl
