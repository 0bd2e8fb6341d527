#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace mirl::test {

// Answers that loopback handlers hold back until the test lets them go, so a test can end what
// asked for them while the requests are still at the server. Declare it after the server: it
// lets the handlers go when it goes, before the server joins them.
class HeldAnswers {
public:
    ~HeldAnswers() { release(); }

    // For a handler to call: counts the request and waits until release(). It shares what it
    // waits on, so a handler may finish after this object has gone.
    std::function<void()> holder() const {
        return [state = state_] {
            ++state->arrived;
            state->released.wait();
        };
    }
    int arrived() const { return state_->arrived.load(); }
    // Waits until `count` requests are held.
    void waitFor(int count = 1) const {
        while (arrived() < count) std::this_thread::yield();
    }
    void release() {
        std::call_once(state_->once, [this] { state_->releaser.set_value(); });
    }

private:
    struct State {
        std::promise<void> releaser;
        std::shared_future<void> released = releaser.get_future().share();
        std::once_flag once;
        std::atomic<int> arrived{0};
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace mirl::test
