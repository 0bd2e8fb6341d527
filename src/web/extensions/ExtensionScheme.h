#pragma once

#include <webkit/webkit.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/JsonValue.h"

namespace mirl {

// The "webkit-extension://<key>/" addresses of loaded extensions, per network session (one
// profile's), since two profiles may hold one extension. A view that shows a website gets
// only the files the extension makes web-accessible; its own views get every file.
namespace ExtensionScheme {

// Registers the scheme on the default web context, as secure and open to CORS. Idempotent.
void registerScheme(WebKitWebContext* context);

// Serves `folder` under `key` to the views of `session`, with the manifest deciding what
// websites may load. Replaces what the key served before.
void serve(WebKitNetworkSession* session, const std::string& key, std::filesystem::path folder,
           JsonValue manifest);
void stopServing(WebKitNetworkSession* session, const std::string& key);
// The content security policy of the served extension's pages.
std::string policy(WebKitNetworkSession* session, const std::string& key);

// Marks a view the browser made for the extension (its background, pop-up, hidden documents):
// while it shows the extension's own address, it loads every file.
void addOwnView(WebKitWebView* view, const std::string& key);
void removeOwnView(WebKitWebView* view);
// The browser itself loads `address` in a tab's view (for the extension, the user or a restored
// session): at an extension's address the view becomes that extension's own.
void openedByBrowser(WebKitWebView* view, const std::string& address);
// The view committed a new address: it stays the extension's own only on the extension's pages.
void committed(WebKitWebView* view);
// The views of `session` marked as the extension's own.
std::vector<WebKitWebView*> ownViewsOf(WebKitNetworkSession* session, const std::string& key);
// The view of the extension's background page (not a worker's host) in `session`, which the
// extension's other pages share a web process with to reach its window; none (nullptr) forgets it.
void setBackgroundView(WebKitNetworkSession* session, const std::string& key, WebKitWebView* view);
WebKitWebView* backgroundViewOf(WebKitNetworkSession* session, const std::string& key);

// The bytes of the file at `path` inside `folder`, following no link; none when it can't be read.
std::optional<std::string> readFile(const std::filesystem::path& folder, const std::string& path);

// "webkit-extension://<key>/".
std::string baseURL(const std::string& key);

}  // namespace ExtensionScheme

}  // namespace mirl
