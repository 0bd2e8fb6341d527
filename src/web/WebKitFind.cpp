#include "web/WebKitFind.h"

namespace mirl {

namespace {

// The current match, as the page's selection: a strong yellow with dark text, whether or not the
// page has the keyboard (an unfocused page draws its selection in pale grey).
constexpr const char* currentMatchCSS =
    "::selection { background-color: rgb(255, 204, 0) !important; color: rgb(0, 0, 0) !important; }";

}  // namespace

WebKitFind::WebKitFind(WebKitWebView* view, std::function<void(const FindAnswer&, bool)> answer)
    : view_(view), controller_(webkit_web_view_get_find_controller(view)), answer_(std::move(answer)) {
    g_signal_connect(controller_, "found-text", G_CALLBACK(&WebKitFind::onFound), this);
    g_signal_connect(controller_, "failed-to-find-text", G_CALLBACK(&WebKitFind::onFailed), this);
    g_signal_connect(controller_, "counted-matches", G_CALLBACK(&WebKitFind::onCounted), this);
}

WebKitFind::~WebKitFind() {
    g_signal_handlers_disconnect_by_data(controller_, this);
    showCurrentMatch(false);
}

void WebKitFind::showCurrentMatch(bool shown) {
    auto* content = webkit_web_view_get_user_content_manager(view_);
    if (!content) return;
    if (shown && !currentMatchStyle_) {
        currentMatchStyle_.reset(webkit_user_style_sheet_new(currentMatchCSS,
                                                             WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                             WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr));
        webkit_user_content_manager_add_style_sheet(content, currentMatchStyle_.get());
    } else if (!shown && currentMatchStyle_) {
        webkit_user_content_manager_remove_style_sheet(content, currentMatchStyle_.get());
        currentMatchStyle_.reset();
    }
}

void WebKitFind::find(const FindRequest& request) {
    guint32 options = WEBKIT_FIND_OPTIONS_WRAP_AROUND;
    if (!request.caseSensitive) options |= WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE;
    const char* current = webkit_find_controller_get_search_text(controller_);
    bool sameSearch = request.step && current && text_ == request.text && current == request.text &&
                      (options_ & WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE) == (options & WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE);
    // A step of a counted search keeps its count: counting again would take the marks away.
    const bool reuseCount = sameSearch && counting_ && counted_;
    counting_ = request.countMatches;
    if (!reuseCount) counted_.reset();
    found_.reset();
    text_ = request.text;
    options_ = options;
    showCurrentMatch(true);
    awaitingSearch_ = true;
    awaitingCount_ = counting_ && !counted_;
    // The engine answers in the order it is asked: the count comes before the search's answer.
    if (awaitingCount_) webkit_find_controller_count_matches(controller_, text_.c_str(), options_, G_MAXUINT);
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
    awaitingSearch_ = false;
    counted_.reset();
    showCurrentMatch(false);
    webkit_find_controller_search_finish(controller_);
}

void WebKitFind::answerWhenComplete() {
    if (awaitingSearch_ || awaitingCount_ || !found_) return;
    const bool found = *found_;
    found_.reset();
    const bool caseSensitive = !(options_ & WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE);
    if (!counting_) {
        answer_({text_, found ? std::nullopt : std::optional<std::int64_t>(0), found}, caseSensitive);
        return;
    }
    // More matches than the engine counts: the count stays unknown rather than wrong.
    std::optional<std::int64_t> matches;
    if (!found) matches = 0;
    else if (counted_ && *counted_ != G_MAXUINT) matches = *counted_;
    answer_({text_, matches, found && matches != std::optional<std::int64_t>(0)}, caseSensitive);
}

void WebKitFind::onFound(WebKitFindController*, guint, gpointer self) {
    auto* find = static_cast<WebKitFind*>(self);
    if (!find->awaitingSearch_) return;
    find->awaitingSearch_ = false;
    find->found_ = true;
    find->answerWhenComplete();
}

void WebKitFind::onFailed(WebKitFindController*, gpointer self) {
    auto* find = static_cast<WebKitFind*>(self);
    if (!find->awaitingSearch_) return;
    find->awaitingSearch_ = false;
    find->found_ = false;
    find->answerWhenComplete();
}

void WebKitFind::onCounted(WebKitFindController*, guint count, gpointer self) {
    auto* find = static_cast<WebKitFind*>(self);
    if (!find->awaitingCount_) return;
    find->awaitingCount_ = false;
    find->counted_ = count;
    find->answerWhenComplete();
}

}  // namespace mirl
