#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace mirl {

// One key event on its way to a page.
struct PageKeyEvent {
    enum class Type { down, up };
    Type type = Type::down;
    // The hardware key; the same for the key's down and up.
    unsigned keycode = 0;
    // The page's names for it (`KeyboardEvent.key` and `.code`).
    std::string key;
    std::string code;
    // The primary modifier (Control) is held.
    bool command = false;
    bool escape = false;
};

// Keeps a page from believing a key is still held when its key-up went elsewhere (a menu, a
// sheet, another window, a Control shortcut). The toolkit can't read the keyboard's physical
// state, so instead of polling it the window tells the tracker of every key event in the capture
// phase and of every loss of the page's focus; the page then gets a key-up for each key it saw go
// down, and the late real key-up of such a key is swallowed.
class CapturedPageKeyboard {
public:
    // Sends key-ups to a page; the events are in ascending key order.
    using SendKeyUps = std::function<void(const void* page, const std::vector<PageKeyEvent>& keyUps)>;

    explicit CapturedPageKeyboard(SendKeyUps send) : send_(std::move(send)) {}

    // The page that has the keyboard focus now; none when no page has it.
    void attach(const void* page);
    // Returns true when the event must not reach the page. `page` is the focused page, if any.
    bool handle(const PageKeyEvent& event, const void* page);
    // The window lost the focus: every held key is released.
    void releaseAll();

    const void* page() const { return page_; }
    bool holds(unsigned keycode) const { return pressed_.contains(keycode); }

private:
    void switchTo(const void* page);

    SendKeyUps send_;
    const void* page_ = nullptr;
    std::map<unsigned, PageKeyEvent> pressed_;
    std::set<unsigned> recovered_;
};

}  // namespace mirl
