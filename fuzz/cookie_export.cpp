// A "cookies.json" export beside a profile: its cookies are read into the preview, or the
// reader fails with the import's own errors and leaves the preview as it was.
#include "FuzzSupport.h"
#include "core/base/JsonValue.h"
#include "core/import/ImportSource.h"
#include "core/profiles/ProfileImportFailure.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& folder = fuzz::scratchFolder();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto file = folder / "cookies.json";
    writeFileAtomically(file, fuzz::text(data, size), 0600);
    ProfileImportPreview preview;
    try {
        readCookieExport(file, preview);
    } catch (const JsonError&) {
        fuzz::require(preview.cookies.empty());
    } catch (const ProfileImport::Failure&) {
        fuzz::require(preview.cookies.empty());
    } catch (const FileError&) {
        fuzz::require(preview.cookies.empty());
    }
    return 0;
}
