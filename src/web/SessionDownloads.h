#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <memory>

namespace mirl {

// The downloads a network session starts, handed to the view that started each: the session's
// "download-started" is heard once, however many pages share the session, rather than by every
// page, each to drop all downloads but its own.
class SessionDownloads {
public:
    using Started = std::function<void(WebKitDownload*)>;
    // `started` hears the downloads of `view` in `session` until the answer goes. A download
    // no view started (one resumed, one the session was asked for) reaches no page.
    static std::shared_ptr<void> listen(WebKitNetworkSession* session, WebKitWebView* view, Started started);
    // How many views of `session` listen now.
    static std::size_t listeners(WebKitNetworkSession* session);
};

}  // namespace mirl
