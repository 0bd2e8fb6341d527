#pragma once

#include <string>

#include "core/web/WebPage.h"
#include "support/LoopbackServer.h"

namespace mirl::test {

// A page with a 1×1 frame from another site, served by `server` before it starts. The top page
// ("/top", on 127.0.0.1) links to "/two" and to "/quiet" on the other site; the frame ("/frame",
// on localhost) links to "/bank" and has a form posting to "/post". The frame clicks its link by
// itself when the top page is "/top?script"; otherwise it clicks or submits when the top page
// posts it "click" or "submit" ("click " and an address makes its link go there). Both pages link to a mail address: the frame opens its own when
// the top page posts it "open app", and clicks it by itself when the top page is "/top?app",
// after which the top page names itself "top, app clicked". "/quiet" names itself "quiet" and
// its script renames it "scripted".
void serveFramedSite(LoopbackServer& server);

// The address of `path` on the frame's site: the same server, named "localhost".
std::string otherSite(const LoopbackServer& server, const std::string& path);

// Whether the frame of a top page that has finished loading still holds the empty document it
// started with, which the top page can read: WebKit failed the frame's own load. Now and then,
// mostly on a busy machine, a web process fails a load internally ("internallyFailedLoadTimer")
// when its connection to the network process is lost; its user would reload the page. Runs the
// main loop until the page answers.
bool frameLoadFailed(WebPage& page);

}  // namespace mirl::test
