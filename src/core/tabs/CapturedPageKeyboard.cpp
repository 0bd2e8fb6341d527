/*
 * A held key sits in pressed_ and moves to recovered_ once a key-up has been sent for it early, so
 * it is never in both. Switching pages releases the keys to the old page before page_ changes.
 */
#include "core/tabs/CapturedPageKeyboard.h"

namespace mirl {

void CapturedPageKeyboard::switchTo(const void* page) {
    releaseAll();
    recovered_.clear();
    page_ = page;
}

void CapturedPageKeyboard::attach(const void* page) {
    if (page != page_) switchTo(page);
}

bool CapturedPageKeyboard::handle(const PageKeyEvent& event, const void* page) {
    if (!page) {
        if (page_) switchTo(nullptr);
        return false;
    }
    if (page != page_) switchTo(page);
    // A shortcut takes the keyboard away from the page: what it holds is let go first.
    if (event.command) releaseAll();
    if (event.type == PageKeyEvent::Type::up) {
        // Key 38 goes down, then comes up with command held: releaseAll has just sent its key-up,
        // so the real one is swallowed here.
        if (recovered_.erase(event.keycode)) return true;
        pressed_.erase(event.keycode);
        return false;
    }
    if (event.escape || event.command) return false;
    recovered_.erase(event.keycode);
    pressed_[event.keycode] = event;
    return false;
}

void CapturedPageKeyboard::releaseAll() {
    if (pressed_.empty()) return;
    std::vector<PageKeyEvent> keyUps;
    for (auto& [keycode, event] : pressed_) {
        PageKeyEvent up = event;
        up.type = PageKeyEvent::Type::up;
        keyUps.push_back(std::move(up));
        recovered_.insert(keycode);
    }
    // Cleared before sending, so a nested call finds nothing to release twice.
    pressed_.clear();
    if (page_ && send_) send_(page_, keyUps);
}

}  // namespace mirl
