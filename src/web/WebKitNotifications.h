#pragma once

#include <webkit/webkit.h>

#include <string>

namespace mirl {

class WebPage;

// The engine's notifications that pages show, kept until the page closes them so that a click
// on the desktop's notification can reach the page's own.
namespace WebKitNotifications {

// The page's id for a notification, as the browser names it.
std::string pageID(WebKitNotification* notification);
void remember(const WebPage& page, WebKitNotification* notification);
void forget(const WebPage& page, const std::string& pageID);
// Runs the page's click handling of its notification; false when the page no longer has it.
bool click(const WebPage& page, const std::string& pageID);
// Drops every notification of a page that goes away, and the signal handlers connected with
// `handlerData` to them.
void forgetPage(const WebPage& page, gpointer handlerData);

}  // namespace WebKitNotifications

}  // namespace mirl
