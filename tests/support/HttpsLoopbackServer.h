#pragma once

#include <filesystem>

#include "support/LoopbackServer.h"

namespace mirl::test {

// An HTTPS server on 127.0.0.1 with a free port, serving from its own thread until destroyed,
// with a certificate for 127.0.0.1, example.com and *.example.com made for this process. Making the first server points
// SSL_CERT_FILE at that certificate, so the program's own transfers trust it (and only it).
class HttpsLoopbackServer : public LoopbackServer {
public:
    HttpsLoopbackServer();

    // The certificate's PEM file.
    static const std::filesystem::path& certificateFile();
};

}  // namespace mirl::test
