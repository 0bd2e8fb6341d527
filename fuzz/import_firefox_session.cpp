// A Firefox session file, plain JSON or "mozLz40" compressed.
#include "FuzzSupport.h"
#include "core/base/JsonValue.h"
#include "core/import/ImportedPinnedTabs.h"
#include "core/profiles/ProfileImportFailure.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        fuzz::require(readFirefoxSession(fuzz::text(data, size)).size() <= 500);
    } catch (const ProfileImport::Failure&) {
    } catch (const JsonError&) {
    }
    return 0;
}
