#pragma once

#include <string>

#include "support/LoopbackServer.h"

namespace mirl::test {

// A page with a 1×1 frame from another site, served by `server` before it starts. The top page
// ("/top", on 127.0.0.1) links to "/two" and to "/quiet" on the other site; the frame ("/frame",
// on localhost) links to "/bank" and has a form posting to "/post". The frame clicks its link by
// itself when the top page is "/top?script"; otherwise it clicks or submits when the top page
// posts it "click" or "submit". "/quiet" names itself "quiet" and its script renames it
// "scripted".
void serveFramedSite(LoopbackServer& server);

// The address of `path` on the frame's site: the same server, named "localhost".
std::string otherSite(const LoopbackServer& server, const std::string& path);

}  // namespace mirl::test
