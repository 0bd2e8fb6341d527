/*
 * Stands in for a platform window by keeping its state in public members: the overriding getters
 * read them, the setters write them, and a test may set or inspect them directly. Calls whose
 * number matters to a test also raise a counter. Nothing is signalled when a member changes, so
 * the model sees a new value only at its next getter call.
 */
#pragma once

#include <optional>
#include <string>

#include "core/windows/NativeWindow.h"

namespace mirl::test {

// A native window that records what the model asks of it.
class FakeNativeWindow final : public NativeWindow {
public:
    std::string title() const override { return text; }
    void setTitle(const std::string& t) override {
        text = t;
        ++titleSets;
    }
    // Fixed text, tied to neither `frame` nor `width`: resizing the fake leaves it as it is.
    std::string frameText() const override { return "{{10, 20}, {800, 600}}"; }
    // Counts the request and leaves `visible` alone.
    void performClose() override { ++closes; }
    bool isKeyWindow() const override { return key; }
    bool isVisible() const override { return visible; }
    bool isMiniaturized() const override { return miniaturized; }
    bool visible = true;
    bool miniaturized = false;
    bool hasAttachedSheet() const override { return sheet; }
    std::optional<Size> contentSize() const override { return size; }
    // Compared by address, so `shown` has to point at the very page asked about; while it is null
    // the answer is false for every page.
    bool showsPage(const WebPage& page) const override { return shown == &page; }
    bool pageHasFocus(const WebPage& page) const override { return focused == &page; }
    void focusPage(WebPage& page) override {
        focused = &page;
        ++focusRequests;
    }
    std::optional<Size> minimumSize() const override { return minimum; }
    void setMinimumSize(Size value) override { minimum = value; }
    std::optional<double> frameWidth() const override { return width; }
    // Separate from `frame`: after setFrameWidth(900), frameSize() still gives the width it had.
    void setFrameWidth(double value) override { width = value; }
    std::optional<Size> frameSize() const override { return frame; }
    void setFrameSize(Size value) override { frame = value; }
    void orderFront() override {
        visible = true;
        ++frontOrders;
    }
    void orderOut() override { visible = false; }
    DisplayState displayState() const override { return state; }
    void setDisplayState(DisplayState value) override { state = value; }

    std::string text;
    int titleSets = 0;
    int closes = 0;
    bool key = true;
    bool sheet = false;
    std::optional<Size> size = Size{1000, 700};
    const WebPage* shown = nullptr;
    const WebPage* focused = nullptr;
    int focusRequests = 0;
    Size minimum{400, 300};
    double width = 800;
    std::optional<Size> frame = Size{800, 600};
    int frontOrders = 0;
    DisplayState state = DisplayState::normal;
};

}  // namespace mirl::test
