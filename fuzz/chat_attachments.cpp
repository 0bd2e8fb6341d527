// The readers of attached files: plain text, rich text, PDF pages and pictures. Each gives text
// or a picture, or refuses with the user's text; none reads past its input or hangs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/ai/ChatAttachments.h"
#include "core/ai/ChatProviders.h"
#include "core/base/UnicodeText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the reader.
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        switch (data[0] % 4) {
            case 0: {
                auto text = mirl::decodeChatText(bytes);
                if (text.find('\0') != std::string::npos) __builtin_trap();
                break;
            }
            case 1:
                mirl::rtfPlainText(bytes);
                break;
            case 2: {
                auto text = mirl::pdfDocumentText(bytes);
                // Each page's text passed the running count; only the separators come on top.
                if (mirl::characterCount(text) > mirl::chatDocumentCharacterLimit + 2 * mirl::chatPdfPageLimit)
                    __builtin_trap();
                break;
            }
            default: {
                auto jpeg = mirl::chatImageJpeg(bytes);
                if (!jpeg.value.starts_with("\xFF\xD8")) __builtin_trap();
                break;
            }
        }
    } catch (const mirl::ChatGPTFailure&) {
    } catch (const std::runtime_error&) {
    }
    return 0;
}
