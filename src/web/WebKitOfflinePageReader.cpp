/*
 * Turns an HTML string into page text by loading it in an offscreen view and running the reading
 * script once the load ends. The steps follow one another through callbacks guarded by
 * `lifetime_`: compile the blocking rules, load, poll, run the script. Success, failure, time-out
 * and cancellation all end in `finish`, where the first one wins.
 */
#include "web/WebKitOfflinePageReader.h"

#include <webkit/webkit.h>

#include "core/base/Lifetime.h"
#include "core/web/PageReading.h"
#include "core/web/RestrictedNavigation.h"
#include "platform/GLibHandle.h"
#include "web/OffscreenWebView.h"
#include "web/WebKitPage.h"

namespace mirl {

namespace {

// Every load of the view is refused, whatever the document's policy lets through.
constexpr const char* blockEverything = R"([{"trigger":{"url-filter":".*"},"action":{"type":"block"}}])";

std::exception_ptr urlError(URLError::Code code, const char* message) {
    return std::make_exception_ptr(URLError(code, message));
}

gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                      gpointer) {
    return decideOffscreenPolicy(
        decision, type,
        [](const std::optional<std::string>& address, const void*) { return decideOfflinePageNavigation(address); },
        nullptr);
}

// One read: its view, its polls and its caller's completion.
class OfflineRead final : public OfflinePageReader::Reading {
public:
    OfflineRead(MainQueue& queue, int pollLimit, std::function<void(AssetResult)> done)
        : queue_(queue),
          pollLimit_(pollLimit),
          done_(std::move(done)),
          cancellable_(GObjectRef<GCancellable>::adopt(g_cancellable_new())) {}
    // Dropping the read stops its poll and its load but doesn't call `done_`, unlike `cancel`.
    ~OfflineRead() override { stopView(); }

    void start(ContentRuleStore& rules, std::string html) {
        rules.compile(WebKitOfflinePageReader::ruleListIdentifier, blockEverything,
                      lifetime_.guard([html = std::move(html)](OfflineRead& self, ContentRuleListRef list,
                                                               std::exception_ptr error) mutable {
                          self.compiled(std::move(list), error, html);
                      }));
    }

    void cancel() override { finish(AssetResult::failure(urlError(URLError::Code::cancelled, "cancelled"))); }

private:
    void compiled(ContentRuleListRef list, std::exception_ptr error, const std::string& html) {
        // The read may have been cancelled while the rules compiled; no view is made then.
        if (finished_) return;
        if (error) return finish(AssetResult::failure(error));
        // A list without a WebKit filter ends the read here, since the page would otherwise load
        // without the block.
        auto filter = std::dynamic_pointer_cast<const WebKitContentRuleList>(list);
        if (!filter)
            return finish(AssetResult::failure(
                urlError(URLError::Code::cannotLoadFromNetwork, "cannot load from network")));
        auto content = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
        webkit_user_content_manager_add_filter(content.get(), filter->filter());
        view_ = makeOffscreenWebView(content.get());
        policyHandler_ = g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(decidePolicy), nullptr);
        // The tag goes in front because a policy in a meta element doesn't cover content that
        // comes before it.
        std::string document = std::string(WebKitOfflinePageReader::policyTag) + html;
        webkit_web_view_load_html(view_.get(), document.c_str(), nullptr);
        polls_ = 0;
        schedulePoll();
    }

    void schedulePoll() {
        poll_ =
            queue_.postAfter(WebKitOfflinePageReader::pollInterval, lifetime_.guard([](OfflineRead& self) {
                // Cleared before `poll`, which may store the id of the next task; clearing
                // afterwards would lose that id, and `stopView` couldn't cancel the task.
                self.poll_.reset();
                self.poll();
            }));
    }

    void poll() {
        if (finished_ || !view_) return;
        if (webkit_web_view_is_loading(view_.get())) {
            // With the defaults, polls 1 to 49 schedule another and the 50th ends the read, after
            // at least 50 × 20 ms = 1 s. A view that has finished loading at the 50th is still
            // read.
            if (++polls_ >= pollLimit_)
                return finish(
                    AssetResult::failure(urlError(URLError::Code::timedOut, "The request timed out.")));
            return schedulePoll();
        }
        callOffscreenScript(lifetime_, view_.get(), pageReadingScript(), cancellable_.get(),
                            [](OfflineRead& self, JSCValue* value, const std::optional<std::string>& error) {
                                self.scriptEnded(value, error);
                            });
    }

    void scriptEnded(JSCValue* value, const std::optional<std::string>& error) {
        // A result that is neither an error nor a string leaves `out` as it was made, for
        // `pageTextOf` to judge.
        ScriptResult out;
        if (error)
            out.error = *error;
        else if (value && jsc_value_is_string(value))
            out.value = JsonValue(GCharHandle(jsc_value_to_string(value)).get());
        try {
            finish(AssetResult::success(pageTextOf(out)));
        } catch (const std::runtime_error&) {
            finish(AssetResult::failure(std::current_exception()));
        }
    }

    // Runs from `finish` and again from the destructor, so the poll id and the handler id are
    // cleared once used.
    void stopView() {
        if (poll_) queue_.cancel(*poll_);
        poll_.reset();
        if (!view_) return;
        webkit_web_view_stop_loading(view_.get());
        if (policyHandler_) g_signal_handler_disconnect(view_.get(), policyHandler_);
        policyHandler_ = 0;
    }

    void finish(AssetResult outcome) {
        if (finished_) return;
        // Set before the teardown, so that a callback arriving during or after it finds the read
        // finished and can't report a second outcome.
        finished_ = true;
        stopView();
        g_cancellable_cancel(cancellable_.get());
        // On a later turn: the caller may drop this read from its completion.
        if (done_) queue_.post([done = std::move(done_), outcome = std::move(outcome)] { done(outcome); });
        done_ = nullptr;
    }

    MainQueue& queue_;
    int pollLimit_;
    std::function<void(AssetResult)> done_;
    GObjectRef<GCancellable> cancellable_;
    GObjectRef<WebKitWebView> view_;
    gulong policyHandler_ = 0;
    std::optional<MainQueue::TaskID> poll_;
    int polls_ = 0;
    bool finished_ = false;
    // Declared last and so destroyed first, before the members that guarded callbacks use.
    Lifetime<OfflineRead> lifetime_{this};
};

}  // namespace

std::shared_ptr<OfflinePageReader::Reading> WebKitOfflinePageReader::readHTML(
    const std::string& html, std::function<void(AssetResult)> done) {
    // The caller must keep the returned pointer until completion: no step holds a strong reference
    // to the read.
    auto read = std::make_shared<OfflineRead>(queue_, pollLimit_, std::move(done));
    read->start(rules_, html);
    return read;
}

}  // namespace mirl
