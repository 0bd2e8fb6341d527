#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string>

#include "core/web/WebPage.h"

namespace mirl {

// Find in page on a web view's find controller. The engine answers a search with whether it
// found the text (and selects the match); a counting search then asks for the number of matches
// and answers once it is known.
class WebKitFind {
public:
    WebKitFind(WebKitWebView* view, std::function<void(const FindAnswer&)> answer);
    ~WebKitFind();
    WebKitFind(const WebKitFind&) = delete;
    WebKitFind& operator=(const WebKitFind&) = delete;

    void find(const FindRequest& request);
    void hide();

private:
    static void onFound(WebKitFindController*, guint count, gpointer self);
    static void onFailed(WebKitFindController*, gpointer self);
    static void onCounted(WebKitFindController*, guint count, gpointer self);

    WebKitFindController* controller_;  // the view's own, alive as long as the view
    std::function<void(const FindAnswer&)> answer_;
    std::string text_;
    guint32 options_ = 0;
    bool counting_ = false;
    bool awaitingCount_ = false;
};

}  // namespace mirl
