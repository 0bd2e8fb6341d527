#include "core/network/CurlWorker.h"

#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace mirl {

struct CurlWorker::State {
    CURLM* multi = nullptr;
    std::mutex lock;
    std::vector<std::shared_ptr<CurlRequest>> incoming;
    bool stopping = false;
    // Only the worker touches the running requests.
    std::map<CURL*, std::shared_ptr<CurlRequest>> running;
    std::thread worker;

    void run() {
        for (;;) {
            std::vector<std::shared_ptr<CurlRequest>> added;
            {
                std::lock_guard guard(lock);
                if (stopping) break;
                added.swap(incoming);
            }
            for (auto& request : added) begin(request);
            dropAbandoned();
            int active = 0;
            if (multi) curl_multi_perform(multi, &active);
            collectCompleted();
            if (multi) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        for (auto& [easy, request] : running) curl_multi_remove_handle(multi, easy);
        running.clear();
    }

    void begin(const std::shared_ptr<CurlRequest>& request) {
        if (request->abandoned()) return;
        CURL* easy = request->easy();
        if (!multi || !easy || curl_multi_add_handle(multi, easy) != CURLM_OK) {
            request->completed(CURLE_FAILED_INIT);
            return;
        }
        running.emplace(easy, request);
    }

    void dropAbandoned() {
        for (auto it = running.begin(); it != running.end();) {
            if (it->second->abandoned()) {
                curl_multi_remove_handle(multi, it->first);
                it = running.erase(it);
            } else {
                ++it;
            }
        }
    }

    void collectCompleted() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            auto it = running.find(message->easy_handle);
            if (it == running.end()) continue;
            auto request = std::move(it->second);
            running.erase(it);
            curl_multi_remove_handle(multi, message->easy_handle);
            request->completed(message->data.result);
        }
    }
};

CurlWorker& CurlWorker::shared() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
    static CurlWorker worker;
    return worker;
}

CurlWorker::CurlWorker() : state_(std::make_unique<State>()) {
    state_->multi = curl_multi_init();
    state_->worker = std::thread([state = state_.get()] { state->run(); });
}

CurlWorker::~CurlWorker() {
    {
        std::lock_guard guard(state_->lock);
        state_->stopping = true;
    }
    wake();
    state_->worker.join();
    curl_multi_cleanup(state_->multi);
}

void CurlWorker::add(std::shared_ptr<CurlRequest> request) {
    {
        std::lock_guard guard(state_->lock);
        state_->incoming.push_back(std::move(request));
    }
    wake();
}

void CurlWorker::wake() {
    if (state_->multi) curl_multi_wakeup(state_->multi);
}

}  // namespace mirl
