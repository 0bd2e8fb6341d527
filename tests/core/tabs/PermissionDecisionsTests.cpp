/*
 * Runs tables of stored site settings and page state through the capture and location decisions,
 * then checks how an origin becomes a site key. Special rows flip one flag on a copy of an
 * ordinary context, so a failure points at that flag. The two decisions part ways on missing data
 * and on private profiles: capture prompts without a record and follows a private profile's
 * settings, while location denies in both cases.
 */
#include <gtest/gtest.h>

#include "core/tabs/PermissionDecisions.h"

using namespace mirl;

namespace {

// The flags describe the ordinary case: the tab still shows the page, it has a window and the
// profile isn't private. Tests that need another state change the flag by name afterwards.
PermissionContext withSite(std::string camera, std::string microphone, std::optional<std::string> location) {
    SiteSettings site;
    site.camera = std::move(camera);
    site.microphone = std::move(microphone);
    site.location = std::move(location);
    return {true, true, false, site};
}

}  // namespace

TEST(PermissionDecisionsTest, CameraAndMicrophone) {
    using D = PermissionDecision;
    using K = MediaCaptureKind;
    struct Case {
        const char* what;
        K kind;
        PermissionContext context;
        PermissionDecision decision;
    };
    PermissionContext noRecord{true, true, false, std::nullopt};
    auto oldPage = withSite("allow", "allow", std::nullopt);
    oldPage.samePage = false;
    auto privateAllowed = withSite("allow", "allow", std::nullopt);
    privateAllowed.privateProfile = true;
    // A request for both devices takes the stricter of the two settings: "allow" with "deny"
    // denies, and "allow" with "ask" prompts. A request for one device ignores the other's
    // setting. "Allow" doesn't match "allow", so it counts as undecided and prompts.
    const Case cases[] = {
        {"no record", K::camera, noRecord, D::prompt},
        {"camera allowed, microphone denied, both", K::cameraAndMicrophone, withSite("allow", "deny", {}),
         D::deny},
        {"camera allowed, microphone denied, camera", K::camera, withSite("allow", "deny", {}), D::grant},
        {"camera allowed, microphone asks, both", K::cameraAndMicrophone, withSite("allow", "ask", {}),
         D::prompt},
        {"microphone allowed", K::microphone, withSite("deny", "allow", {}), D::grant},
        {"letter case counts", K::camera, withSite("Allow", "ask", {}), D::prompt},
        {"a private profile follows its settings", K::camera, privateAllowed, D::grant},
        {"a page the tab let go", K::camera, oldPage, D::deny},
    };
    for (const auto& c : cases) EXPECT_EQ(mediaCaptureDecision(c.kind, c.context), c.decision) << c.what;
}

TEST(PermissionDecisionsTest, Location) {
    using D = PermissionDecision;
    struct Case {
        const char* what;
        OriginParts origin;
        PermissionContext context;
        PermissionDecision decision;
    };
    const OriginParts https{"https", "a.test", 0};
    auto privateAllowed = withSite("ask", "ask", "allow");
    privateAllowed.privateProfile = true;
    auto oldPage = withSite("ask", "ask", "allow");
    oldPage.samePage = false;
    auto windowless = withSite("ask", "ask", "allow");
    windowless.hasWindow = false;
    // Only an exact "allow" or "ask" avoids a denial here, so "maybe" denies where capture would
    // prompt. A stored "allow" is still overruled by an http page, an empty host, a lost page, a
    // missing window or a private profile.
    const Case cases[] = {
        {"allowed", https, withSite("ask", "ask", "allow"), D::grant},
        {"ask", https, withSite("ask", "ask", "ask"), D::prompt},
        {"no location setting", https, withSite("ask", "ask", std::nullopt), D::deny},
        {"no record", https, PermissionContext{true, true, false, std::nullopt}, D::deny},
        {"an unknown value", https, withSite("ask", "ask", "maybe"), D::deny},
        {"an http page", {"http", "a.test", 0}, withSite("ask", "ask", "allow"), D::deny},
        {"a private profile", https, privateAllowed, D::deny},
        {"a page the tab let go", https, oldPage, D::deny},
        {"no window", https, windowless, D::deny},
        {"no host", {"https", "", 0}, withSite("ask", "ask", "allow"), D::deny},
    };
    for (const auto& c : cases) EXPECT_EQ(locationDecision(c.origin, c.context), c.decision) << c.what;
}

TEST(PermissionDecisionsTest, SiteKeysOfOrigins) {
    // The host is lowercased, and 443 is dropped as the default port of https, while 8443 stays in
    // the key. Port 0 means that none was given. Schemes other than http and https have no key.
    EXPECT_EQ(siteKeyOfOrigin({"https", "A.test", 443}), "https://a.test");
    EXPECT_EQ(siteKeyOfOrigin({"https", "a.test", 8443}), "https://a.test:8443");
    EXPECT_EQ(siteKeyOfOrigin({"http", "a.test", 0}), "http://a.test");
    EXPECT_FALSE(siteKeyOfOrigin({"file", "", 0}));
    EXPECT_FALSE(siteKeyOfOrigin({"ftp", "a.test", 0}));
}
