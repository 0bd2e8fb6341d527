// Addresses as `Url` reads them, and their decoding for reading.
#include <unicode/uchar.h>

#include "FuzzSupport.h"
#include "core/base/Text.h"
#include "core/base/Url.h"

using namespace mirl;

namespace {

// The cast matters where char is signed: byte 0xC3 would otherwise compare as -61 and pass. Empty
// text counts as ASCII.
bool isASCII(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// General categories alone miss some invisible characters: U+3164 is a letter by category, yet
// default-ignorable, so the property test catches it.
bool isDeceptive(char32_t c) {
    auto category = u_charType(static_cast<UChar32>(c));
    return category == U_CONTROL_CHAR || category == U_FORMAT_CHAR || category == U_LINE_SEPARATOR ||
           category == U_PARAGRAPH_SEPARATOR ||
           u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = fuzz::text(data, size);

    if (auto url = Url::parse(text)) {
        // What parses is held in ASCII, and reading it again changes nothing.
        const std::string& read = url->absoluteString();
        fuzz::require(isASCII(read));
        auto again = Url::parse(read);
        // The parts are compared as well as the string, so both parses must also split the address
        // alike.
        fuzz::require(again && again->absoluteString() == read && again->host() == url->host() &&
                      again->path() == url->path() && again->query() == url->query() &&
                      again->fragment() == url->fragment() && again->port() == url->port());
        (void)url->withoutQueryAndFragment();
        if (url->scheme()) (void)url->withScheme("https");
        if (auto inserted = url->inserting(read.size() / 2, "a%20"))
            fuzz::require(Url::parse(inserted->absoluteString()).has_value());

        // Decoding for reading never brings out a character that could deceive the reader.
        for (auto reading : {AddressReading::label, AddressReading::editable}) {
            std::string shown = percentDecodedForReading(read, reading);
            for (std::size_t i = 0; i < shown.size();) {
                // nextScalar advances i itself, hence the loop header without a step.
                char32_t c = nextScalar(shown, i);
                fuzz::require(!isDeceptive(c));
            }
        }
    }
    (void)asciiDomainName(text);
    (void)percentDecodedForReading(text, AddressReading::label);
    (void)addressCarriesUserInfo(text);
    return 0;
}
