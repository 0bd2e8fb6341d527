// The resume data a stopped download keeps: read back only when it is this program's, never with
// an address outside http and https or from https to http.
#include "FuzzSupport.h"
#include "core/base/UrlValue.h"
#include "core/downloads/DownloadResumeData.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto resume = decodeResumeData(Bytes{std::string(fuzz::text(data, size))});
    if (!resume) return 0;
    auto scheme = Url::parse(resume->requestAddress())->scheme();
    fuzz::require(scheme == "http" || scheme == "https");
    if (auto validator = resume->rangeValidator()) fuzz::require(validator->find_first_of("\r\n") == std::string::npos);
    fuzz::require(decodeResumeData(encodeResumeData(*resume)) == resume);
    return 0;
}
