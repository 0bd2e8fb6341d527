#include "web/WebKitFind.h"

namespace mirl {

WebKitFind::WebKitFind(WebKitWebView* view, std::function<void(const FindAnswer&)> answer)
    : controller_(webkit_web_view_get_find_controller(view)), answer_(std::move(answer)) {
    g_signal_connect(controller_, "found-text", G_CALLBACK(&WebKitFind::onFound), this);
    g_signal_connect(controller_, "failed-to-find-text", G_CALLBACK(&WebKitFind::onFailed), this);
    g_signal_connect(controller_, "counted-matches", G_CALLBACK(&WebKitFind::onCounted), this);
}

WebKitFind::~WebKitFind() { g_signal_handlers_disconnect_by_data(controller_, this); }

void WebKitFind::find(const FindRequest& request) {
    guint32 options = WEBKIT_FIND_OPTIONS_WRAP_AROUND;
    if (!request.caseSensitive) options |= WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE;
    counting_ = request.countMatches;
    awaitingCount_ = false;
    const char* current = webkit_find_controller_get_search_text(controller_);
    bool sameSearch = request.step && current && text_ == request.text && current == request.text &&
                      (options_ & WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE) == (options & WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE);
    text_ = request.text;
    options_ = options;
    // A step moves on from the selected match; new criteria start from the selection.
    if (sameSearch && request.backwards)
        webkit_find_controller_search_previous(controller_);
    else if (sameSearch)
        webkit_find_controller_search_next(controller_);
    else
        webkit_find_controller_search(controller_, text_.c_str(),
                                      options | (request.backwards ? WEBKIT_FIND_OPTIONS_BACKWARDS : 0), G_MAXUINT);
}

void WebKitFind::hide() {
    awaitingCount_ = false;
    webkit_find_controller_search_finish(controller_);
}

void WebKitFind::onFound(WebKitFindController*, guint, gpointer self) {
    auto* find = static_cast<WebKitFind*>(self);
    if (!find->counting_) {
        find->answer_({find->text_, std::nullopt, true});
        return;
    }
    find->awaitingCount_ = true;
    webkit_find_controller_count_matches(find->controller_, find->text_.c_str(), find->options_, G_MAXUINT);
}

void WebKitFind::onFailed(WebKitFindController*, gpointer self) {
    auto* find = static_cast<WebKitFind*>(self);
    find->awaitingCount_ = false;
    find->answer_({find->text_, 0, false});
}

void WebKitFind::onCounted(WebKitFindController*, guint count, gpointer self) {
    auto* find = static_cast<WebKitFind*>(self);
    if (!find->awaitingCount_) return;
    find->awaitingCount_ = false;
    // More matches than the engine counts: the count stays unknown rather than wrong.
    std::optional<std::int64_t> matches;
    if (count != G_MAXUINT) matches = count;
    find->answer_({find->text_, matches, count != 0});
}

}  // namespace mirl
