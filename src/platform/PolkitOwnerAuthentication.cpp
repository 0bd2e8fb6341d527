/*
 * Asks polkit over the system bus whether the user at this process can authenticate, and gives the
 * result to a callback. evaluate names the process by pid, start time and user, then sends the
 * request without waiting for its reply. A Check shared by the callbacks holds what they need
 * until the end. Either the reply or the context's invalidation can finish it, and whichever comes
 * first gives the one answer.
 */
#include "platform/PolkitOwnerAuthentication.h"

#include <gio/gio.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "core/base/Uuid.h"
#include "core/passwords/AuthenticationContext.h"
#include "platform/AsyncCall.h"
#include "platform/GLibHandle.h"

namespace mirl {

namespace {

// The process's start time in clock ticks since boot, which polkit pairs with the pid.
guint64 processStartTime() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // The command name may hold spaces: the fields that follow start after its closing bracket.
    auto close = line.rfind(')');
    if (close == std::string::npos) return 0;
    // Skips the bracket and the space after it. In "42 (a b) S 1 ..." reading begins at "S", which
    // is field 3, so the 20th read lands on field 22.
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    // Field 22 of the line is the 20th after the name.
    for (int i = 0; i < 20 && fields >> field; ++i) {}
    return field.empty() ? 0 : std::stoull(field);
}

struct Check {
    std::function<void(OwnerAuthentication::Result)> done;
    std::string cancellationID;
    sigc::connection invalidated;
    GObjectRef<GDBusConnection> bus;

    // Emptying done before calling it makes a second answer do nothing, such as a reply that
    // arrives after the context was invalidated.
    void answer(OwnerAuthentication::Result result) {
        invalidated.disconnect();
        if (auto finish = std::exchange(done, nullptr)) finish(std::move(result));
    }
};

constexpr const char* unavailable =
    "your password can\u2019t be checked here: no polkit authentication agent answered.";

}  // namespace

const char* PolkitOwnerAuthentication::actionID(Purpose purpose) {
    switch (purpose) {
        case Purpose::savePassword:
            return "app.quorvel.mirl.save-password";
        case Purpose::fillPassword:
            return "app.quorvel.mirl.fill-password";
        case Purpose::unlockPasswords:
            return "app.quorvel.mirl.unlock-passwords";
        case Purpose::unlockSideChat:
            return "app.quorvel.mirl.unlock-side-chat";
    }
    return "app.quorvel.mirl.save-password";
}

void PolkitOwnerAuthentication::evaluate(Purpose purpose, const std::string& reason,
                                         std::shared_ptr<AuthenticationContext> context,
                                         std::function<void(Result)> done) {
    auto check = std::make_shared<Check>();
    check->done = std::move(done);
    // A fresh id for each check, so that a cancellation names this one and no other.
    check->cancellationID = "mirl-" + Uuid::make().toString();
    // A missing or already invalid context ends as cancelled before polkit is asked, so no dialog
    // appears.
    if (!context || !context->isValid()) return check->answer({Outcome::cancelled, {}});

    GError* error = nullptr;
    check->bus = GObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error));
    GErrorHandle busError(error);
    if (!check->bus) return check->answer({Outcome::failed, unavailable});
    // Connected before the request goes out. Invalidation asks polkit to drop the check and tells
    // the caller at once, without waiting for polkit to confirm.
    check->invalidated = context->invalidated.connect([check] {
        g_dbus_connection_call(check->bus.get(), "org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority",
                               "org.freedesktop.PolicyKit1.Authority", "CancelCheckAuthorization",
                               g_variant_new("(s)", check->cancellationID.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                               -1, nullptr, nullptr, nullptr);
        check->answer({Outcome::cancelled, {}});
    });

    GVariantBuilder subject;
    g_variant_builder_init(&subject, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&subject, "{sv}", "pid", g_variant_new_uint32(static_cast<guint32>(getpid())));
    g_variant_builder_add(&subject, "{sv}", "start-time", g_variant_new_uint64(processStartTime()));
    g_variant_builder_add(&subject, "{sv}", "uid", g_variant_new_int32(static_cast<gint32>(getuid())));
    GVariantBuilder details;
    g_variant_builder_init(&details, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&details, "{ss}", "polkit.message", reason.c_str());
    // 1: the agent may ask the user.
    GVariant* parameters = g_variant_new("((sa{sv})sa{ss}us)", "unix-process", &subject, actionID(purpose), &details, 1u,
                                         check->cancellationID.c_str());
    // The variant built above is floating, and the D-Bus call takes it over, so it is not released
    // here.
    startAsyncCall(
        [&](GAsyncReadyCallback ready, gpointer data) {
            // G_MAXINT turns the D-Bus timeout off: the reply comes only after the user has dealt
            // with the dialog, which may take minutes.
            g_dbus_connection_call(
                check->bus.get(), "org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority",
                "org.freedesktop.PolicyKit1.Authority", "CheckAuthorization", parameters,
                G_VARIANT_TYPE("((bba{ss}))"), G_DBUS_CALL_FLAGS_NONE, G_MAXINT, nullptr, ready, data);
        },
        [check](GObject* source, GAsyncResult* result) {
            GError* error = nullptr;
            GVariantHandle reply(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
            GErrorHandle failure(error);
            if (!reply) {
                // Null when the error did not come from the other side of the bus; such an error
                // counts as failed, not cancelled.
                GCharHandle remote(failure ? g_dbus_error_get_remote_error(failure.get()) : nullptr);
                const bool cancelled =
                    remote && std::string(remote.get()) == "org.freedesktop.PolicyKit1.Error.Cancelled";
                std::string message = unavailable;
                // The cause follows in brackets after the general message. A cancelled check
                // carries no message at all.
                if (failure && !cancelled) message += std::string(" (") + failure->message + ")";
                return check->answer(
                    {cancelled ? Outcome::cancelled : Outcome::failed, cancelled ? "" : message});
            }
            gboolean authorized = FALSE, challenge = FALSE;
            GVariant* found = nullptr;
            // The @ format hands out a reference of its own to the inner dictionary, which the
            // handle below releases.
            g_variant_get(reply.get(), "((bb@a{ss}))", &authorized, &challenge, &found);
            GVariantHandle details(found);
            const char* dismissed = nullptr;
            // Only the key's presence matters. The &s text is borrowed from details and must not
            // be freed.
            const bool byUser =
                details && g_variant_lookup(details.get(), "polkit.dismissed", "&s", &dismissed);
            if (authorized) return check->answer({Outcome::success, {}});
            // The user closed the agent's dialog.
            if (byUser) return check->answer({Outcome::cancelled, {}});
            // Authorized false with challenge true means authentication was still needed but did
            // not take place, hence the message about the agent; with both false the user was
            // turned down.
            check->answer({Outcome::failed, challenge ? unavailable : "your password wasn\u2019t accepted."});
        });
}

}  // namespace mirl
