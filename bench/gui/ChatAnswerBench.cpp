// Answers in real windows: a streamed answer arriving in small pieces, straight into a row and
// from a loopback service through the program's own request, and the ask page and the side chat
// with a long conversation.
#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "../SampleAnswer.h"
#include "../ThreadTime.h"
#include "core/ai/tab/TabChat.h"
#include "core/ai/ChatAnswerTask.h"
#include "core/ai/ChatGPTAnswerLoop.h"
#include "core/ai/ChatSession.h"
#include "core/ai/SideChatState.h"
#include "core/network/HttpStream.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/ai/ChatGPTAnswerBody.h"
#include "gui/ai/ChatGPTSearchView.h"
#include "gui/ai/SideChatPanel.h"
#include "support/FakeChatProviders.h"
#include "support/FakeResponsesService.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/WebApplication.h"

namespace {

using namespace mirl;
using Clock = std::chrono::steady_clock;

// The thread's processor time to the nanosecond: the resource usage counts it in scheduler ticks,
// a 4 ms step as long as the work an update is allowed.
using bench::threadSeconds;

bool displayReady() {
    static bool ready = gtk_init_check();
    if (ready) Gtk::init_gtkmm_internals();
    return ready;
}

// Where a frame's time goes: the longest and the total of its update (tick callbacks), its layout
// and its drawing, each measured from the end of the phase before.
class FramePhases {
public:
    explicit FramePhases(Gtk::Window& window) : clock_(window.get_frame_clock()) {
        auto* clock = clock_->gobj();
        auto connect = [&](const char* signal, Phase FramePhases::*phase, GConnectFlags flags) {
            auto* entry = new Entry{this, phase};
            handlers_.push_back(g_signal_connect_data(
                clock, signal, G_CALLBACK(+[](GdkFrameClock*, Entry* e) { e->self->mark(e->phase); }), entry,
                [](gpointer data, GClosure*) { delete static_cast<Entry*>(data); }, flags));
        };
        connect("before-paint", nullptr, GConnectFlags(0));
        connect("update", &FramePhases::update_, G_CONNECT_AFTER);
        connect("layout", &FramePhases::layout_, G_CONNECT_AFTER);
        connect("paint", &FramePhases::paint_, G_CONNECT_AFTER);
    }
    ~FramePhases() {
        for (auto id : handlers_) g_signal_handler_disconnect(clock_->gobj(), id);
    }
    void report(benchmark::State& state) const {
        state.counters["frames"] = static_cast<double>(frames_);
        for (auto [name, phase] : {std::pair{"update", &update_}, {"layout", &layout_}, {"paint", &paint_}}) {
            state.counters[std::string("longest_") + name + "_ms"] = phase->longest;
            state.counters[std::string(name) + "_s"] = phase->total / 1000;
        }
    }

private:
    struct Phase {
        double longest = 0, total = 0;
    };
    struct Entry {
        FramePhases* self;
        Phase FramePhases::*phase;
    };
    // A null phase starts a frame; any other ends its phase.
    void mark(Phase FramePhases::*phase) {
        const auto now = Clock::now();
        if (phase) {
            const double ms = std::chrono::duration<double, std::milli>(now - since_).count();
            (this->*phase).longest = std::max((this->*phase).longest, ms);
            (this->*phase).total += ms;
            if (phase == &FramePhases::paint_) ++frames_;
        }
        since_ = now;
    }

    Glib::RefPtr<Gdk::FrameClock> clock_;
    std::vector<gulong> handlers_;
    Phase update_, layout_, paint_;
    Clock::time_point since_;
    std::size_t frames_ = 0;
};

// How long the main loop is kept from waiting for input: the longest stretch between the end of
// one poll and the start of the next, measured without a timer of its own waking the loop.
class LoopHolds {
public:
    LoopHolds() {
        active_ = this;
        previous_ = g_main_context_get_poll_func(nullptr);
        g_main_context_set_poll_func(nullptr, &LoopHolds::poll);
    }
    ~LoopHolds() {
        g_main_context_set_poll_func(nullptr, previous_);
        active_ = nullptr;
    }
    // The longest stretch as the user waits through it, and the main thread's own work in it: a
    // stretch much longer than its work was the processor serving someone else.
    void report(benchmark::State& state) const {
        state.counters["longest_iteration_ms"] = longest_;
        state.counters["longest_iteration_work_ms"] = longestWork_;
        state.counters["iterations"] = static_cast<double>(iterations_);
    }

    // The loop's last stretch, with no poll after it to end it.
    void finish() { held(); }

private:
    void held() {
        const auto now = Clock::now();
        const double work = threadSeconds();
        if (!polled_) return;
        longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - *polled_).count());
        longestWork_ = std::max(longestWork_, (work - polledWork_) * 1000);
    }
    static gint poll(GPollFD* fds, guint count, gint timeout) {
        LoopHolds& self = *active_;
        self.held();
        const gint result = self.previous_(fds, count, timeout);
        self.polled_ = Clock::now();
        self.polledWork_ = threadSeconds();
        ++self.iterations_;
        return result;
    }

    static inline LoopHolds* active_ = nullptr;
    GPollFunc previous_ = nullptr;
    std::optional<Clock::time_point> polled_;
    double polledWork_ = 0;
    double longest_ = 0, longestWork_ = 0;
    std::size_t iterations_ = 0;
};

std::string answerText(std::size_t bytes) {
    const std::string section = bench::sampleAnswerSection(false);
    std::string text;
    while (text.size() < bytes) text += section;
    text.resize(bytes);
    return text;
}

// The words fading in (argument 1, as by default) or animations off (0) for one benchmark. The
// setting the process had comes back at its end: the benchmarks run after it in the same
// program measure what a user's program does, not a program left without animations.
class StreamingAnimations {
public:
    explicit StreamingAnimations(const benchmark::State& state)
        : settings_(Gtk::Settings::get_default()), before_(settings_->property_gtk_enable_animations()) {
        settings_->property_gtk_enable_animations() = state.range(0) == 1;
    }
    ~StreamingAnimations() { settings_->property_gtk_enable_animations() = before_; }
    StreamingAnimations(const StreamingAnimations&) = delete;
    StreamingAnimations& operator=(const StreamingAnimations&) = delete;

private:
    Glib::RefPtr<Gtk::Settings> settings_;
    bool before_;
};

// Shows a short answer in a window of its own, as a program that has shown one before: the
// toolkit's one-time set-up of the answer views' types, styles and fonts is behind it, and is
// not part of what streaming an answer costs.
void shownBefore(WindowContext& window) {
    Gtk::Window toplevel;
    ChatGPTAnswerBody body(window, false, {});
    toplevel.set_child(body);
    toplevel.present();
    ChatTurn turn(Uuid::make(), "an earlier question");
    turn.text = answerText(1000);
    turn.complete = true;
    body.setTurn(turn);
    test::runMainLoopUntil([&] { return body.get_mapped() && body.get_height() > 0; });
    test::runMainLoopUntil([] { return false; }, 0.2);
}

// Goal: a 50 KB answer in 5,000 pieces 2 ms apart into a row of a real window: no main-loop
// iteration over 16 ms, at most 1 s of main-thread work in all. The pieces come from a loopback
// server through the program's stream transport, as an answer's bytes come.
void BM_AnswerStreamsIntoARowOfARealWindow(benchmark::State& state) {
    if (!displayReady()) {
        state.SkipWithError("no display");
        return;
    }
    StreamingAnimations animations(state);
    test::WebApplication<> web;
    auto window = web.app.openWindow(web.profileID, std::nullopt, false);
    const std::string text = answerText(50 * 1000);
    test::LoopbackServer server;
    server.server.Get("/answer", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain", [&](std::size_t, httplib::DataSink& sink) {
            const auto start = Clock::now();
            std::size_t pieces = 0;
            for (std::size_t at = 0; at < text.size(); at += 10, ++pieces) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(2) * pieces);
                if (!sink.write(text.data() + at, std::min<std::size_t>(10, text.size() - at))) return false;
            }
            sink.done();
            return true;
        });
    });
    server.start();
    for (auto _ : state) {
        Gtk::Window toplevel;
        toplevel.set_default_size(900, 800);
        Gtk::ScrolledWindow scroller;
        ChatGPTAnswerBody body(*window, false, {});
        scroller.set_child(body);
        toplevel.set_child(scroller);
        toplevel.present();
        test::runMainLoopUntil([&] { return body.get_mapped(); });
        shownBefore(*window);
        ChatTurn turn(Uuid::make(), "question");
        FramePhases phases(toplevel);
        LoopHolds holds;
        const double cpuBefore = threadSeconds();
        HttpStreamRequest request;
        request.url = *Url::parse(server.url("/answer"));
        bool ended = false;
        auto stream = HttpStream::start(web.queue, request,
                                        {{},
                                         [&](std::string_view bytes) {
                                             turn.text.append(bytes);
                                             body.setTurn(turn);
                                         },
                                         [&](std::exception_ptr) {
                                             turn.complete = true;
                                             body.setTurn(turn);
                                             ended = true;
                                         }});
        while (!ended || body.displayedText() != text) g_main_context_iteration(nullptr, TRUE);
        holds.finish();
        state.counters["main_thread_s"] = threadSeconds() - cpuBefore;
        holds.report(state);
        phases.report(state);
        if (turn.text != text) state.SkipWithError("the answer came in broken");
    }
    window->windowWillClose();
}
BENCHMARK(BM_AnswerStreamsIntoARowOfARealWindow)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime()
    ->Arg(1)
    ->Arg(0);

// ChatGPT answering through the program's own request: the curl worker, the stream parser and
// the answer loop, against the loopback service.
struct LoopbackChatGPT : test::FakeChatGPT {
    LoopbackChatGPT(MainQueue& queue, mirl::Clock& clock) : queue(queue), clock(clock) {}
    ChatCancel answer(ChatGPTAnswerRequest request, ChatCompletion<ChatDone> done) override {
        ChatGPTAnswerContext context;
        context.responsesURL = *Url::parse(service.responsesURL());
        context.send = chatGPTResponseSender(queue, clock);
        context.freshToken = [](ChatCompletion<std::string> done) -> ChatCancel {
            done(ChatReply<std::string>::success("token"));
            return {};
        };
        context.today = "2026-12-20";
        return streamChatGPTAnswer(std::move(context), std::move(request), std::move(done));
    }
    MainQueue& queue;
    mirl::Clock& clock;
    test::FakeResponsesService service;
};

// The same answer as the user meets it: sent by the service in 5,000 events 2 ms apart, asked
// from the ask page of a real window, until the whole answer shows. Besides the row, the page
// follows the answer and draws its composer, whose cursor blinks while the answer streams.
void BM_ServiceAnswerStreamsIntoTheAskPage(benchmark::State& state) {
    if (!displayReady()) {
        state.SkipWithError("no display");
        return;
    }
    StreamingAnimations animations(state);
    test::WebApplication<> web;
    auto window = web.app.openWindow(web.profileID, std::nullopt, false);
    LoopbackChatGPT chatGPT(web.queue, web.clock);
    ChatSessionSettings settings;
    settings.providerReady = [](AIProvider provider, const std::optional<std::string>&) {
        return provider == AIProvider::chatgpt;
    };
    settings.selectedModelID = [] { return std::optional<std::string>("gpt-test"); };
    ChatSession session(settings, chatAnswerRunner({&chatGPT, nullptr, nullptr, nullptr}));
    // Pieces of about 10 bytes, each whole characters.
    const std::string text = answerText(50 * 1000);
    std::string body;
    std::size_t events = 0;
    for (std::size_t at = 0; at < text.size(); ++events) {
        std::size_t end = std::min(text.size(), at + 10);
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        body += test::FakeResponsesService::textDelta(text.substr(at, end - at));
        at = end;
    }
    body += test::FakeResponsesService::completed(text);
    // The page outlives its window: the window lets go of the focused composer as it goes.
    ChatGPTSearchView view(*window, session, windowActions(*window));
    Gtk::Window toplevel;
    toplevel.set_default_size(1000, 800);
    toplevel.set_child(view);
    toplevel.present();
    test::runMainLoopUntil([&] { return view.get_mapped() && view.get_height() > 0; });
    for (auto _ : state) {
        test::FakeResponsesService::Reply reply;
        reply.body = body;
        reply.betweenEvents = std::chrono::milliseconds(2);
        chatGPT.service.script(std::move(reply));
        FramePhases phases(toplevel);
        LoopHolds holds;
        const auto start = Clock::now();
        const double cpuBefore = threadSeconds();
        session.draft = "a long answer, please";
        session.send();
        const Uuid turn = session.turns->back().id;
        auto shown = [&] {
            if (session.searching.get()) return false;
            ChatAnswerRow* row = view.row(turn);
            return row && row->answer().displayedText() == session.turns->back().text;
        };
        while (!shown()) g_main_context_iteration(nullptr, TRUE);
        holds.finish();
        state.counters["main_thread_s"] = threadSeconds() - cpuBefore;
        state.counters["answer_s"] = std::chrono::duration<double>(Clock::now() - start).count();
        holds.report(state);
        state.counters["events"] = static_cast<double>(events);
        state.counters["shown_bytes"] = static_cast<double>(session.turns->back().text.size());
        phases.report(state);
    }
    toplevel.unset_child();
    session.stop(ChatSession::stoppedMessage);
    window->windowWillClose();
}
BENCHMARK(BM_ServiceAnswerStreamsIntoTheAskPage)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime()
    ->Arg(1)
    ->Arg(0);

// Counts the frames a window has drawn.
class DrawnFrames {
public:
    explicit DrawnFrames(Gtk::Window& window) : clock_(window.get_frame_clock()) {
        handler_ = g_signal_connect_after(clock_->gobj(), "after-paint",
                                          G_CALLBACK(+[](GdkFrameClock*, std::size_t* count) { ++*count; }),
                                          &count_);
    }
    ~DrawnFrames() { g_signal_handler_disconnect(clock_->gobj(), handler_); }
    std::size_t count() const { return count_; }

private:
    Glib::RefPtr<Gdk::FrameClock> clock_;
    gulong handler_ = 0;
    std::size_t count_ = 0;
};

// Goal: the ask page with 100 answered turns of 2 KB shown in 200 ms or less, and one stream
// update of the answer to a question asked there, the first included, at most 2 ms of
// main-thread work.
//
// The user's road: the page opens where the chat stands, the user asks, the view goes to the
// new question with that send's own frames, and the answer streams into the view that follows
// it. Each update is drawn before the next comes, as pieces come no faster than frames: besides
// the update's own work (`stream_update`), the work up to its frame drawn (`drawn_update`),
// which takes in the answer's catching up with its text every 0.1 s and the toolkit's layout
// and drawing of the view that follows it.
void BM_AskPageWith100Turns(benchmark::State& state) {
    if (!displayReady()) {
        state.SkipWithError("no display");
        return;
    }
    test::WebApplication<> web;
    auto window = web.app.openWindow(web.profileID, std::nullopt, false);
    test::FakeChatGPT chatGPT;
    ChatSessionSettings settings;
    settings.providerReady = [](AIProvider, const std::optional<std::string>&) { return true; };
    settings.selectedModelID = [] { return std::optional<std::string>("gpt-test"); };
    ChatSession session(settings, chatAnswerRunner({&chatGPT, nullptr, nullptr, nullptr}));
    const std::string answer = answerText(2048);
    for (int i = 0; i < 100; ++i) {
        session.draft = "question " + std::to_string(i);
        session.send();
        chatGPT.finish(answer);
    }
    const std::vector<ChatTurn> answered = session.turns.get();
    Gtk::Window toplevel;
    toplevel.set_default_size(1000, 800);
    toplevel.present();
    double shown = 0;
    // The updates of every iteration: the slowest of them all counts.
    std::vector<double> own, drawn;
    double first = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto view = std::make_unique<ChatGPTSearchView>(*window, session, windowActions(*window));
        toplevel.set_child(*view);
        test::runMainLoopUntil([&] { return view->get_mapped() && view->get_height() > 0; });
        shown = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

        // The page settles; then the question, whose row the view goes to.
        test::runMainLoopUntil([] { return false; }, 0.5);
        session.draft = "a question asked on the page";
        view->submitDraft();
        const Uuid asked = session.turns->back().id;
        test::runMainLoopUntil([&] {
            ChatAnswerRow* row = view->row(asked);
            return !view->scrolling() && row && row->get_mapped() && row->get_height() > 0;
        });
        test::runMainLoopUntil([] { return false; }, 0.3);

        DrawnFrames frames(toplevel);
        // An answer as one comes: paragraphs, lists and code, a few words a piece.
        const std::string whole = answerText(6000);
        std::string text;
        std::size_t at = 0;
        for (int update = 0; update < 200; ++update) {
            std::size_t end = std::min(whole.size(), at + 30);
            while (end < whole.size() && (static_cast<unsigned char>(whole[end]) & 0xC0) == 0x80) ++end;
            text = whole.substr(0, end);
            at = end;
            const std::size_t framesBefore = frames.count();
            const double before = threadSeconds();
            chatGPT.stream(text);
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            const double updated = threadSeconds();
            // Waiting for the frame costs the thread nothing; drawing it does.
            while (frames.count() == framesBefore) g_main_context_iteration(nullptr, TRUE);
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            own.push_back((updated - before) * 1000);
            if (update == 0) first = std::max(first, own.back());
            drawn.push_back((threadSeconds() - before) * 1000);
        }
        ChatAnswerRow* row = view->row(asked);
        auto adjustment = view->transcript().get_vadjustment();
        if (!row || row->answer().displayedText().empty() ||
            adjustment->get_value() + adjustment->get_page_size() < adjustment->get_upper() - 1)
            state.SkipWithError("the streamed answer was not followed");
        state.PauseTiming();
        toplevel.unset_child();
        view.reset();
        session.stop(ChatSession::stoppedMessage);
        session.restore(answered);
        state.ResumeTiming();
    }
    std::sort(own.begin(), own.end());
    std::sort(drawn.begin(), drawn.end());
    state.counters["page_shown_ms"] = shown;
    state.counters["median_stream_update_ms"] = own[own.size() / 2];
    state.counters["slowest_stream_update_ms"] = own.back();
    state.counters["slowest_first_update_ms"] = first;
    state.counters["median_drawn_update_ms"] = drawn[drawn.size() / 2];
    state.counters["slowest_drawn_update_ms"] = drawn.back();
    window->windowWillClose();
}
BENCHMARK(BM_AskPageWith100Turns)->Unit(benchmark::kMillisecond)->Iterations(3);

// Goal: the panel with 100 answered turns of 2,000 characters shown in under 100 ms, and each
// streamed update of the last answer under 4 ms of main-thread work.
void BM_SideChatWith100Turns(benchmark::State& state) {
    if (!displayReady()) {
        state.SkipWithError("no display");
        return;
    }
    test::WebApplication<> web;
    auto window = web.app.openWindow(web.profileID, std::nullopt, false);
    auto tab = window->openTab(Url::parse("about:blank"));
    SideChatState& chat = TabChat::sideChatOf(*tab);
    std::vector<ChatTurn> turns;
    const std::string answer = answerText(2000);
    for (int i = 0; i < 100; ++i) {
        ChatTurn turn(Uuid::make(), "question " + std::to_string(i));
        turn.text = answer;
        turn.complete = i < 99;
        turn.phase = turn.complete ? AnswerPhase::complete : AnswerPhase::writing;
        turn.modelName = "Claude test";
        turns.push_back(std::move(turn));
    }
    chat.session.restore(turns);
    const Uuid last = turns.back().id;
    Gtk::Window toplevel;
    toplevel.set_default_size(420, 900);
    toplevel.present();
    for (auto _ : state) {
        const auto start = Clock::now();
        auto panel = std::make_unique<SideChatPanel>(*window, *tab);
        toplevel.set_child(*panel);
        test::runMainLoopUntil([&] { return panel->get_mapped() && panel->get_height() > 0; });
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        state.counters["panel_shown_ms"] =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count();

        // The panel settles first; then each update's own work.
        test::runMainLoopUntil([] { return false; }, 0.5);
        std::vector<double> costs;
        for (int update = 0; update < 200; ++update) {
            const double before = threadSeconds();
            chat.session.updateTurn(last, [](ChatTurn& turn) { turn.text += " word"; });
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            costs.push_back((threadSeconds() - before) * 1000);
        }
        std::sort(costs.begin(), costs.end());
        state.counters["median_stream_update_ms"] = costs[costs.size() / 2];
        state.counters["slowest_stream_update_ms"] = costs.back();
        state.PauseTiming();
        toplevel.unset_child();
        panel.reset();
        state.ResumeTiming();
    }
    chat.stop();
    window->windowWillClose();
}
BENCHMARK(BM_SideChatWith100Turns)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
