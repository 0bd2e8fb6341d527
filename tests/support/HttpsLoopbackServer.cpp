#include "support/HttpsLoopbackServer.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace mirl::test {

namespace {

struct Identity {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    std::filesystem::path file;
};

void addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) throw std::runtime_error("couldn’t make a certificate extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A self-signed certificate for the loopback address (and example.com's names), made once per process and kept for its
// whole life, in a file of a folder of its own.
const Identity& identity() {
    static const Identity made = [] {
        Identity id;
        id.key = EVP_EC_gen("P-256");
        id.certificate = X509_new();
        if (!id.key || !id.certificate) throw std::runtime_error("couldn’t make the test certificate");
        X509_set_version(id.certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(id.certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(id.certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(id.certificate), 7 * 24 * 3600);
        X509_NAME* name = X509_get_subject_name(id.certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                                   -1, -1, 0);
        X509_set_issuer_name(id.certificate, name);
        X509_set_pubkey(id.certificate, id.key);
        addExtension(id.certificate, NID_basic_constraints, "critical,CA:TRUE");
        // The names stand in for public hosts that a test pins to the loopback address.
        addExtension(id.certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:example.com,DNS:*.example.com");
        if (!X509_sign(id.certificate, id.key, EVP_sha256())) throw std::runtime_error("couldn’t sign the test certificate");

        // Plain storage, which outlives every destructor the exit handler could run after.
        static char folder[] = "/tmp/mirl-tls-XXXXXX";
        if (!mkdtemp(folder)) throw std::runtime_error("couldn’t make the certificate's folder");
        id.file = std::filesystem::path(folder) / "loopback.pem";
        FILE* out = std::fopen(id.file.c_str(), "w");
        if (!out) throw std::runtime_error("couldn’t write the test certificate");
        PEM_write_X509(out, id.certificate);
        std::fclose(out);
        // Removed when the process ends; the certificate is used until then.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
        setenv("SSL_CERT_FILE", id.file.c_str(), 1);
        return id;
    }();
    return made;
}

}  // namespace

HttpsLoopbackServer::HttpsLoopbackServer()
    : LoopbackServer(std::make_unique<httplib::SSLServer>(identity().certificate, identity().key), "https") {}

const std::filesystem::path& HttpsLoopbackServer::certificateFile() { return identity().file; }

}  // namespace mirl::test
