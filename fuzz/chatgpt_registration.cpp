// The ChatGPT connection record as the login keyring gives it back: it reads as a registration
// that writes and reads back the same, or is refused.
#include "FuzzSupport.h"
#include "core/ai/ChatGPTCredentials.h"
#include "core/ai/ChatProviders.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = fuzz::text(data, size);
    try {
        ChatGPTRegistration registration = decodeRegistration(text);
        const std::string written = encodeRegistration(registration);
        fuzz::require(encodeRegistration(decodeRegistration(written)) == written);
    } catch (const ChatGPTFailure&) {
    } catch (const JsonError&) {
    }
    return 0;
}
