#pragma once

#include <gio/gio.h>
#include <webkit/webkit.h>

#include <memory>

#include "platform/GLibHandle.h"
#include "support/HttpsLoopbackServer.h"
#include "web/WebKitPage.h"

namespace mirl::test {

// WebKit's pages, letting the loopback HTTPS server's certificate through for 127.0.0.1 as a
// user who accepted it would. WebKit still reports that certificate as one of an unknown
// authority, so these pages stand in only that part of the secure-content answer: the
// certificate counts as trusted when it is the loopback one and unknown is its only fault.
class LoopbackTlsPage final : public WebKitPage {
public:
    LoopbackTlsPage(const WebPageConfiguration& configuration, GTlsCertificate* loopback)
        : WebKitPage(configuration), loopback_(GObjectRef<GTlsCertificate>::retain(loopback)) {
        webkit_network_session_allow_tls_certificate_for_host(
            webkit_web_view_get_network_session(WEBKIT_WEB_VIEW(widget())), loopback, "127.0.0.1");
    }

protected:
    bool trustsCertificate(GTlsCertificate* certificate, GTlsCertificateFlags errors) const override {
        return errors == 0 || (errors == G_TLS_CERTIFICATE_UNKNOWN_CA &&
                               g_tls_certificate_is_same(certificate, loopback_.get()));
    }

private:
    GObjectRef<GTlsCertificate> loopback_;
};

class LoopbackTlsPageFactory final : public WebPageFactory {
public:
    std::unique_ptr<WebPage> makePage(const WebPageConfiguration& configuration) override {
        return std::make_unique<LoopbackTlsPage>(configuration, certificate());
    }

    // The loopback server's certificate, read once.
    static GTlsCertificate* certificate() {
        static GTlsCertificate* read = [] {
            GError* error = nullptr;
            GTlsCertificate* made =
                g_tls_certificate_new_from_file(HttpsLoopbackServer::certificateFile().c_str(), &error);
            if (!made) g_error("couldn’t read the loopback certificate: %s", error->message);
            return made;
        }();
        return read;
    }
};

}  // namespace mirl::test
