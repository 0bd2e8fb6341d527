// A CRX3 package from outside: verification either refuses it with a text of its own or answers
// an identifier of the letters a to p with archive bytes that end the package.
#include <openssl/evp.h>

#include "FuzzSupport.h"
#include "core/extensions/CRXVerifier.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto package = fuzz::text(data, size);
    try {
        auto verified = CRXVerifier::verify(package, std::nullopt, false);
        fuzz::require(verified.id.size() == 32);
        fuzz::require(verified.id.find_first_not_of("abcdefghijklmnop") == std::string::npos);
        fuzz::require(!verified.zip.empty() && package.ends_with(verified.zip));
    } catch (const PackageError& error) {
        fuzz::require(!error.reason().empty());
    }
    // The readers under it, on the bare bytes.
    try {
        for (const auto& [number, values] : CRXVerifier::protobufFields(package)) {
            fuzz::require(number >= 1 && number <= 0x1FFFFFFF);
            for (auto value : values)
                fuzz::require(value.data() >= package.data() && value.end() <= package.end());
        }
    } catch (const PackageError&) {
    }
    for (bool rsa : {true, false}) {
        try {
            EVP_PKEY_free(CRXVerifier::decodePublicKey(package, rsa));
        } catch (const PackageError&) {
        }
    }
    return 0;
}
