#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "core/extensions/WebRequestMessages.h"

namespace {

using namespace mirl::webrequest;

// The listeners of a content blocker and a privacy extension, as a web process holds them.
std::vector<ListenerFilter> blockerListeners() {
    return {
        {"ublock", "onBeforeRequest", true, false, {"http://*/*", "https://*/*"}, {}},
        {"ublock",
         "onHeadersReceived",
         false,
         false,
         {"http://*/*", "https://*/*"},
         {"main_frame", "sub_frame"}},
        {"badger", "onBeforeSendHeaders", true, true, {"<all_urls>"}, {}},
        {"badger", "onResponseStarted", false, false, {"<all_urls>"}, {}},
    };
}

std::vector<std::string> pageAddresses() {
    std::vector<std::string> urls;
    for (int i = 0; i < 200; ++i)
        urls.push_back("https://cdn" + std::to_string(i % 7) + ".example/assets/" + std::to_string(i) +
                       ".png?v=3");
    return urls;
}

// What a web process does for each of a page's 200 subresources before deciding whether to ask:
// the filters of every listener.
void BM_WebRequestFilterCheckPer200Requests(benchmark::State& state) {
    const auto listeners = blockerListeners();
    const auto urls = pageAddresses();
    for (auto _ : state) {
        int heard = 0;
        for (const auto& url : urls)
            for (const auto& listener : listeners)
                heard += listenerHears(listener, "onBeforeRequest", url, "image");
        benchmark::DoNotOptimize(heard);
    }
}
BENCHMARK(BM_WebRequestFilterCheckPer200Requests);

// The deciding path for one request without the listeners' own time: the ask written to the socket,
// read and answered on the other side (the browser's main loop in the program, a thread here), and
// the answer read back. The goal: well under a millisecond, so that a page of 200 subresources
// with a deciding extension loads within 1.1 times its time without.
void BM_WebRequestAskRoundTrip(benchmark::State& state) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    std::thread browser([socket = pair[1]] {
        std::string buffer(maximumSocketMessageBytes, '\0');
        for (;;) {
            ssize_t got = recv(socket, buffer.data(), buffer.size(), 0);
            if (got <= 0) return;
            auto ask = readAsk(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
            Answer answer;
            if (ask) answer.id = ask->id;
            std::string bytes = encodeAnswer(answer);
            send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        }
    });
    Ask ask;
    ask.pageID = 3;
    ask.event = "onBeforeRequest";
    ask.type = "image";
    ask.initiator = "https://www.example";
    ask.wantsAnswer = true;
    std::string buffer(maximumSocketMessageBytes, '\0');
    std::uint64_t id = 0;
    for (auto _ : state) {
        ask.id = ++id;
        ask.url = "https://cdn.example/assets/" + std::to_string(id) + ".png";
        std::string bytes = encodeAsk(ask);
        send(pair[0], bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ssize_t got = recv(pair[0], buffer.data(), buffer.size(), 0);
        auto answer =
            readAnswer(std::string_view(buffer.data(), got > 0 ? static_cast<std::size_t>(got) : 0));
        if (!answer || answer->id != id) state.SkipWithError("wrong answer");
    }
    close(pair[0]);
    browser.join();
    close(pair[1]);
}
BENCHMARK(BM_WebRequestAskRoundTrip);

}  // namespace
