#pragma once

#include <optional>
#include <string>

namespace mirl {

// A browser window on screen, as its model sees it.
class NativeWindow {
public:
    virtual ~NativeWindow() = default;

    virtual std::string title() const = 0;
    virtual void setTitle(const std::string& title) = 0;
    // The frame as "{{x, y}, {width, height}}", the form the session file keeps.
    virtual std::string frameText() const = 0;
};

}  // namespace mirl
