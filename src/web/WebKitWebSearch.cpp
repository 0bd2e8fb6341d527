/*
 * Runs one web search per call by loading the engine's page in an off-screen view and reading
 * result rows out of it with a script. loadResults creates a ResultsLoad that keeps itself alive
 * through running_ while timed polls and script answers alternate on the queue. After each answer
 * WebSearchPolling decides whether to wait, check the body or give up. Success, failure and
 * cancelling end in finish, which lets only the first reply reach the caller.
 */
#include "web/WebKitWebSearch.h"

#include <memory>

#include "core/ai/WebSearchService.h"
#include "core/base/Lifetime.h"
#include "core/base/Resources.h"
#include "core/web/RestrictedNavigation.h"
#include "web/OffscreenWebView.h"

namespace mirl {

// The empty third member is prepareSession, which start skips when it is unset.
WebSearchSite WebSearchSite::engines() { return {webSearchResultsAddress, webSearchResultHosts(), {}}; }

namespace {

std::exception_ptr loadFailure() {
    return std::make_exception_ptr(ChatGPTFailure::message(webSearchLoadFailure));
}

// `hosts` points at the load's site_.hosts. The inner lambda captures nothing, so the list has to
// travel through the data pointer.
gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                      gpointer hosts) {
    return decideOffscreenPolicy(
        decision, type,
        [](const std::optional<std::string>& address, const void* data) {
            return decidePublicSearchNavigation(address, *static_cast<const std::vector<std::string>*>(data));
        },
        hosts);
}

// One search's view, its polls and its caller's completion.
class ResultsLoad final : public std::enable_shared_from_this<ResultsLoad> {
public:
    ResultsLoad(MainQueue& queue, WebSearchSite site, int pollLimit,
                ChatCompletion<std::vector<WebSearchResult>> done)
        : queue_(queue),
          site_(std::move(site)),
          polling_(pollLimit),
          done_(std::move(done)),
          cancellable_(GObjectRef<GCancellable>::adopt(g_cancellable_new())) {}
    ~ResultsLoad() { stopView(); }

    void start(const std::string& query, SearchEngine engine) {
        // Set first: the caller's cancel closure holds only a weak pointer, so without this the
        // load would be destroyed as soon as loadResults returns.
        running_ = shared_from_this();
        auto address = site_.address ? site_.address(engine, query) : std::nullopt;
        view_ = makeOffscreenWebView();
        policyHandler_ =
            g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(decidePolicy), &site_.hosts);
        // With no address the load ends here, so `done` runs before loadResults has returned its
        // cancel closure.
        if (!address) return finish(ChatReply<std::vector<WebSearchResult>>::failure(loadFailure()));
        if (site_.prepareSession) site_.prepareSession(webkit_web_view_get_network_session(view_.get()));
        webkit_web_view_load_uri(view_.get(), address->absoluteString().c_str());
        schedulePoll();
    }

    void cancel() {
        finish(ChatReply<std::vector<WebSearchResult>>::failure(std::make_exception_ptr(ChatCancelled())));
    }

private:
    void schedulePoll() {
        // poll_ is cleared first because its task is already running; a finish inside poll would
        // otherwise cancel the ID of a spent task.
        poll_ = queue_.postAfter(WebSearchPolling::interval, lifetime_.guard([](ResultsLoad& self) {
            self.poll_.reset();
            self.poll();
        }));
    }

    void next(WebSearchPolling::Next step) {
        switch (step) {
            case WebSearchPolling::Next::wait:
                return schedulePoll();
            case WebSearchPolling::Next::checkBody:
                // A page without a body counts as empty: the optional chain yields undefined,
                // whose negation is true. A body of only spaces also gives true, while one reading
                // "No results" gives false.
                return run("return !document.body?.innerText.trim();", &ResultsLoad::bodyChecked);
            case WebSearchPolling::Next::giveUp:
                return finish(ChatReply<std::vector<WebSearchResult>>::failure(loadFailure()));
        }
    }

    void poll() {
        if (finished_ || !view_) return;
        if (webkit_web_view_is_loading(view_.get())) return next(polling_.loading());
        run(pageScript("web-search-results.js"), &ResultsLoad::rowsRead);
    }

    // `then` gets the script's value, none on an error.
    void run(const std::string& script, void (ResultsLoad::*then)(JSCValue*)) {
        // finish cancels the shared cancellable, and the finished_ test also drops an answer that
        // still arrives after the load has ended.
        callOffscreenScript(lifetime_, view_.get(), script, cancellable_.get(),
                            [then](ResultsLoad& self, JSCValue* value, const std::optional<std::string>&) {
                                if (!self.finished_) (self.*then)(value);
                            });
    }

    void rowsRead(JSCValue* value) {
        std::vector<WebSearchRow> rows;
        // A script error or an answer of another shape reads as no rows.
        if (value && jsc_value_is_string(value))
            rows = webSearchRowsFromJSON(GCharHandle(jsc_value_to_string(value)).get());
        // The test below is on the results and not on the rows, so rows that yield no result count
        // as nothing found and polling goes on.
        auto results = webSearchResults(rows);
        if (!results.empty())
            return finish(ChatReply<std::vector<WebSearchResult>>::success(std::move(results)));
        next(polling_.noResults());
    }

    void bodyChecked(JSCValue* value) {
        // A script error or a value that isn't a boolean counts as a body with content.
        bool empty = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
        next(polling_.bodyChecked(empty));
    }

    // Called by finish and again by the destructor, so each step first checks that there is
    // something left to stop. The handler must be disconnected here because it holds a raw pointer
    // into site_, which dies with the load.
    void stopView() {
        if (poll_) queue_.cancel(*poll_);
        poll_.reset();
        if (!view_) return;
        webkit_web_view_stop_loading(view_.get());
        if (policyHandler_) g_signal_handler_disconnect(view_.get(), policyHandler_);
        policyHandler_ = 0;
    }

    void finish(ChatReply<std::vector<WebSearchResult>> reply) {
        if (finished_) return;
        // Set before anything is stopped, so that a signal or callback set off by the stopping
        // can't finish the load a second time.
        finished_ = true;
        stopView();
        g_cancellable_cancel(cancellable_.get());
        auto done = std::move(done_);
        done_ = nullptr;
        // The view and the load go on a later turn: this may run inside one of the view's signals.
        queue_.post([view = std::move(view_), load = std::move(running_)] {});
        // Runs last, when the state is settled: a cancel made from inside `done` finds finished_
        // set and does nothing. The object is still alive here because the posted task now holds
        // running_.
        if (done) done(std::move(reply));
    }

    MainQueue& queue_;
    WebSearchSite site_;
    // The load keeps itself until it ends.
    std::shared_ptr<ResultsLoad> running_;
    WebSearchPolling polling_;
    ChatCompletion<std::vector<WebSearchResult>> done_;
    GObjectRef<GCancellable> cancellable_;
    GObjectRef<WebKitWebView> view_;
    gulong policyHandler_ = 0;
    // Holds an ID only while a poll is waiting on the queue.
    std::optional<MainQueue::TaskID> poll_;
    bool finished_ = false;
    // Declared last and so destroyed first, before the fields that guarded callbacks use.
    Lifetime<ResultsLoad> lifetime_{this};
};

}  // namespace

ChatCancel WebKitWebSearch::loadResults(const std::string& query, SearchEngine engine,
                                        ChatCompletion<std::vector<WebSearchResult>> done) {
    auto load = std::make_shared<ResultsLoad>(queue_, site_, pollLimit_, std::move(done));
    load->start(query, engine);
    // Dropping the returned closure doesn't stop the search. Calling it makes `done` receive
    // ChatCancelled, and after the end it has no effect.
    return [weak = std::weak_ptr<ResultsLoad>(load)] {
        if (auto running = weak.lock()) running->cancel();
    };
}

}  // namespace mirl
