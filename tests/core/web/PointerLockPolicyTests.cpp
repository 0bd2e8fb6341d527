#include <gtest/gtest.h>

#include "core/web/PointerLockPolicy.h"

using namespace mirl;

TEST(PointerLockPolicy, TheAppWideSettingWinsThenTheSitesChoice) {
    struct Case {
        std::optional<bool> allowsPointerCapture;
        std::optional<std::optional<std::string>> site;  // none: no site settings at all
        PointerLockPolicy expected;
    };
    const Case cases[] = {
        {false, std::optional<std::string>("allow"), PointerLockPolicy::deny},
        {false, std::nullopt, PointerLockPolicy::deny},
        {std::nullopt, std::nullopt, PointerLockPolicy::allow},
        {true, std::optional<std::string>(), PointerLockPolicy::allow},
        {true, std::optional<std::string>("deny"), PointerLockPolicy::deny},
        {std::nullopt, std::optional<std::string>("ask"), PointerLockPolicy::ask},
        {std::nullopt, std::optional<std::string>("allow"), PointerLockPolicy::allow},
        {std::nullopt, std::optional<std::string>("Deny"), PointerLockPolicy::allow},
        {std::nullopt, std::optional<std::string>("sometimes"), PointerLockPolicy::allow},
    };
    for (const auto& c : cases) {
        BrowserPreferences preferences;
        preferences.allowsPointerCapture = c.allowsPointerCapture;
        SiteSettings settings;
        if (c.site) settings.pointerLock = *c.site;
        EXPECT_EQ(pointerLockPolicy(preferences, c.site ? &settings : nullptr), c.expected)
            << (c.site && *c.site ? **c.site : "-");
    }
}

TEST(PointerLockPolicy, OnlyTheSelectedTabOfTheKeyWindowWithNothingOverItMayHoldTheLock) {
    PointerLockContext ready;
    ready.hasWindow = ready.viewInWindow = ready.applicationActive = ready.windowKeyVisibleWithoutSheet = true;
    ready.profileSelected = ready.tabSelected = ready.showsWebPage = ready.hasSiteKey = true;
    EXPECT_TRUE(canHoldPointerLock(ready));

    // A page in element full screen lives in a window of its own and may still hold it.
    PointerLockContext fullscreen = ready;
    fullscreen.viewInOwnWindow = fullscreen.viewInElementFullscreen = true;
    EXPECT_TRUE(canHoldPointerLock(fullscreen));

    struct Case {
        const char* name;
        bool PointerLockContext::*field;
        bool value;
    };
    const Case refusals[] = {
        {"no window", &PointerLockContext::hasWindow, false},
        {"view not in a window", &PointerLockContext::viewInWindow, false},
        {"view in another window", &PointerLockContext::viewInOwnWindow, true},
        {"application inactive", &PointerLockContext::applicationActive, false},
        {"background window or sheet", &PointerLockContext::windowKeyVisibleWithoutSheet, false},
        {"address bar", &PointerLockContext::omnibarVisible, true},
        {"find bar", &PointerLockContext::findVisible, true},
        {"site settings", &PointerLockContext::siteSettingsVisible, true},
        {"other profile", &PointerLockContext::profileSelected, false},
        {"background tab", &PointerLockContext::tabSelected, false},
        {"browser page", &PointerLockContext::showsWebPage, false},
        {"no site key", &PointerLockContext::hasSiteKey, false},
    };
    for (const auto& c : refusals) {
        PointerLockContext context = ready;
        context.*c.field = c.value;
        EXPECT_FALSE(canHoldPointerLock(context)) << c.name;
    }
}
