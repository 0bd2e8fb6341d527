// Arc's "StorableSidebar.json": spaces, items and their parent chains.
#include "FuzzSupport.h"
#include "core/base/JsonValue.h"
#include "core/import/ImportSource.h"

using namespace mirl;

// Parses the input as a sidebar and requires at most 100 spaces in the result; a Failure or
// JsonError counts as a refusal.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        auto spaces = readArcSidebarJson(fuzz::text(data, size));
        fuzz::require(spaces.size() <= 100);
    } catch (const ProfileImport::Failure&) {
    } catch (const JsonError&) {
    }
    return 0;
}
