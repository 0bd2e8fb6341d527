/*
 * Builds tabs and profiles whose ids depend only on a number, so a test can name the same record
 * again anywhere.
 */
#pragma once

#include <cstdio>
#include <string>

#include "core/model/Profile.h"
#include "core/model/SavedTab.h"

namespace mirl::synctest {

inline Uuid id(int n) {
    // Holds 36 characters and the terminating null; id(7) ends in 000000000007.
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012d", n);
    return *Uuid::fromString(text);
}

inline SavedTab webTab(int n, std::string address, bool pinned = false) {
    SavedTab tab;
    tab.id = id(n);
    tab.title = "tab " + std::to_string(n);
    tab.address = std::move(address);
    tab.pinned = pinned;
    return tab;
}

inline Profile profile(int n, std::string name = "work") {
    Profile p;
    // Tabs draw from the same numbers: profile(1) and webTab(1, …) get equal ids.
    p.id = id(n);
    p.name = std::move(name);
    p.emoji = "💼";
    p.tint = 3;
    p.personalization = Personalization{};
    return p;
}

}  // namespace mirl::synctest
