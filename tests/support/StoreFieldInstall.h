#pragma once

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/RunningProgram.h"
#include "support/xinput/XPointer.h"

namespace mirl::test {

// As a user asks the store for an extension in the running program: the settings open with the
// keyboard in their search field, whose result leads to the extensions, where the store's field
// (third after the result) takes the ID and its install button is pressed.
inline void askTheStoreField(ProgramBus& bus, const std::string& id) {
    std::optional<XPointer::Point> settings;
    ASSERT_TRUE(ProgramBus::waitFor(
        [&] {
            bus.activate("settings");
            return (settings = XPointer::shownWindow("general")).has_value();
        },
        60))
        << "settings didn’t open";
    bool found = false;
    for (int tries = 0; tries < 20 && !found; ++tries) {
        XPointer::move(*settings);
        XPointer::typeText("install an extension");
        found = ProgramBus::waitFor([] { return XPointer::shownWindow("search results").has_value(); }, 3);
    }
    ASSERT_TRUE(found) << "the search showed no results";
    XPointer::typeKey(GDK_KEY_Down);
    XPointer::typeKey(GDK_KEY_Return);
    ASSERT_TRUE(ProgramBus::waitFor([] { return XPointer::shownWindow("extensions").has_value(); }, 30))
        << "the result didn’t lead to the extensions";
    for (int tab = 0; tab < 3; ++tab) XPointer::typeKey(GDK_KEY_Tab);
    XPointer::typeText(id);
    XPointer::typeKey(GDK_KEY_Tab);
    XPointer::typeKey(GDK_KEY_space);
}

}  // namespace mirl::test
