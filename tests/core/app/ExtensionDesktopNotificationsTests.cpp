/*
 * Checks how an extension's notice reaches the desktop and how a click is recognised as belonging
 * to one. A notice is delivered under an identifier made from profile, extension and notice ID,
 * and passing no notice withdraws it; the result is an error text, or nothing on success. The
 * fixture puts a recording notifier into the application, with flags for a desktop that refuses or
 * has no service.
 */
#include <gtest/gtest.h>

#include "core/app/ExtensionDesktopNotifications.h"
#include "core/model/Profile.h"
#include "core/tabs/WebNotifications.h"
#include "support/RecordingNotifier.h"
#include "support/WindowFixture.h"

namespace mirl {
namespace {

using namespace test;

class ExtensionDesktopNotificationsTest : public WindowTest {
protected:
    void SetUp() override {
        record.name = "Reminder";
        // The function under test is given only the extension's ID, so the name "Reminder" has to
        // be found in the profile.
        app.updateProfile(first, [this](Profile& profile) { profile.extensions.push_back(record); });
        app.notifications().notifier = &notifier;
    }
    // The notifier is destroyed before the base fixture's application, so the application must not
    // keep pointing to it.
    void TearDown() override { app.notifications().notifier = nullptr; }

    std::optional<std::string> show(const std::string& id, std::optional<ExtensionNotice> notice) {
        return showExtensionNotification(app, first, record.id, id, notice);
    }

    InstalledExtension record;
    RecordingNotifier notifier;
};

// An extension's notification goes to the desktop under its name, and says plainly why when it
// can't: no notification service, or the desktop refusing it.
TEST_F(ExtensionDesktopNotificationsTest, ShowAndWithdrawOnTheDesktop) {
    EXPECT_EQ(show("n1", ExtensionNotice{"Title", "Message", "More", false}), std::nullopt);
    ASSERT_EQ(notifier.delivered.size(), 1u);
    // Both names refer into the vector, so they are used only before the next delivery, which may
    // move its elements.
    const auto& [identifier, content] = notifier.delivered[0];
    EXPECT_EQ(identifier, extensionNotificationIdentifier(first, record.id, "n1"));
    EXPECT_EQ(content.title, "Title");
    EXPECT_EQ(content.body, "Message\nMore");
    EXPECT_EQ(content.subtitle, "Reminder");
    EXPECT_TRUE(content.sound);
    EXPECT_EQ(show("n1", std::nullopt), std::nullopt);
    EXPECT_EQ(notifier.withdrawn, std::vector<std::string>{identifier});

    notifier.accepts = false;
    EXPECT_EQ(show("n2", ExtensionNotice{"T", "M", "", true}), "The desktop refused the notification.");
    notifier.there = false;
    EXPECT_EQ(show("n3", ExtensionNotice{"T", "M", "", true}),
              "Notifications can’t be shown: no notification service runs on this desktop.");
    app.notifications().notifier = nullptr;
    EXPECT_EQ(show("n4", ExtensionNotice{"T", "M", "", true}),
              "Notifications can’t be shown: no notification service runs on this desktop.");
    // The refused n2 is recorded as well, since the notifier was asked; n3 and n4 ended before
    // that, which leaves n1 and n2.
    EXPECT_EQ(notifier.delivered.size(), 2u);
}

TEST_F(ExtensionDesktopNotificationsTest, ClicksOnOtherNotificationsAreNotTheirs) {
    EXPECT_TRUE(extensionNotificationClicked(app, extensionNotificationIdentifier(first, record.id, "n1")));
    // An identifier of another form gives false, which tells the caller that the click is still to
    // be handled elsewhere.
    EXPECT_FALSE(extensionNotificationClicked(app, "web.tab.page"));
}

}  // namespace
}  // namespace mirl
