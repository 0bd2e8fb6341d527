#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <optional>
#include <string>

#include "core/base/GLibHandle.h"
#include "core/web/PageFind.h"

namespace mirl {

// Find in page on a web view's find controller. The engine answers a search with whether it
// found the text, selects the match and marks every other one. Counting the matches takes the
// engine's marks away, so a counting search counts first and searches after, and a step reuses
// the count of its search. While results show, the page's selection (the current match) takes a
// colour of its own, so that it stands out also while the find field has the keyboard.
class WebKitFind {
public:
    // `answer` gets the engine's answer and whether its search matched case.
    WebKitFind(WebKitWebView* view, std::function<void(const FindAnswer&, bool caseSensitive)> answer);
    ~WebKitFind();
    WebKitFind(const WebKitFind&) = delete;
    WebKitFind& operator=(const WebKitFind&) = delete;

    void find(const FindRequest& request);
    void hide();

private:
    static void onFound(WebKitFindController*, guint count, gpointer self);
    static void onFailed(WebKitFindController*, gpointer self);
    static void onCounted(WebKitFindController*, guint count, gpointer self);

    void answerWhenComplete();
    void showCurrentMatch(bool shown);

    WebKitWebView* view_;
    WebKitFindController* controller_;  // the view's own, alive as long as the view
    std::function<void(const FindAnswer&, bool)> answer_;
    std::string text_;
    guint32 options_ = 0;
    bool counting_ = false;
    // What the engine said of the search in hand: found (or not), and how many matches.
    std::optional<bool> found_;
    std::optional<guint> counted_;
    bool awaitingCount_ = false;
    bool awaitingSearch_ = false;
    GLibHandle<WebKitUserStyleSheet, webkit_user_style_sheet_unref> currentMatchStyle_;
};

}  // namespace mirl
