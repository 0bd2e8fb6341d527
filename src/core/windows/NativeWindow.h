#pragma once

#include <optional>
#include <string>

namespace mirl {

class WebPage;

// A browser window on screen, as its model sees it.
class NativeWindow {
public:
    struct Size {
        double width = 0;
        double height = 0;
    };

    virtual ~NativeWindow() = default;

    virtual std::string title() const = 0;
    virtual void setTitle(const std::string& title) = 0;
    // The frame as "{{x, y}, {width, height}}", the form the session file keeps.
    virtual std::string frameText() const = 0;

    // Asks the window to close as the close button does; its owner runs the model's teardown.
    virtual void performClose() = 0;
    virtual bool isKeyWindow() const = 0;
    // A dialog is attached to the window.
    virtual bool hasAttachedSheet() const = 0;
    // The size of the content area, whose top-left corner is the origin of the model's
    // pointer positions; none before the window has content.
    virtual std::optional<Size> contentSize() const = 0;

    // Whether the page is shown in this window, and whether the keyboard focus is on it or on
    // something inside it.
    virtual bool showsPage(const WebPage& page) const = 0;
    virtual bool pageHasFocus(const WebPage& page) const = 0;
    virtual void focusPage(WebPage& page) = 0;

    // The least size the user can give the window, and its width; a window that cannot tell
    // answers none and ignores the changes.
    // Shown on screen, and minimized; a window that is neither hidden nor minimized shows its page.
    virtual bool isVisible() const { return true; }
    virtual bool isMiniaturized() const { return false; }
    virtual std::optional<Size> minimumSize() const { return std::nullopt; }
    virtual void setMinimumSize(Size) {}
    virtual std::optional<double> frameWidth() const { return std::nullopt; }
    // Widens the window at once, keeping its place and height.
    virtual void setFrameWidth(double) {}
    // The window's outer size; none before it has one. Setting it keeps the window's place.
    virtual std::optional<Size> frameSize() const { return std::nullopt; }
    virtual void setFrameSize(Size) {}
    // Shows the window in front of the others and gives it the keyboard, or hides it.
    virtual void orderFront() {}
    virtual void orderOut() {}
    // Normal, minimized, maximized or full screen; a window that cannot tell is normal unless
    // minimized, and one that can't change ignores the change.
    enum class DisplayState { normal, minimized, maximized, fullScreen };
    virtual DisplayState displayState() const {
        return isMiniaturized() ? DisplayState::minimized : DisplayState::normal;
    }
    virtual void setDisplayState(DisplayState) {}
};

}  // namespace mirl
