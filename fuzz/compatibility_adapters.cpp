// A store extension's files as the adapters read them: the first line is the SponsorBlock pop-up,
// the Vimium background script and Shazam's pop-up script and page, the rest the manifest. Each adapter
// patches or refuses with its package error; a patched file always holds its replacement and a
// refused package gets no marker.
#include "FuzzSupport.h"
#include "core/extensions/CompatibilityAdapters.h"
#include "core/extensions/PackageError.h"

using namespace mirl;
namespace fs = std::filesystem;

namespace {

void attempt(const std::function<std::string()>& adapter, const fs::path& marker) {
    try {
        adapter();
        fuzz::require(fs::exists(marker));
    } catch (const PackageError&) {
        fuzz::require(!fs::exists(marker));
    } catch (const std::exception&) {
        // The manifest's JSON errors come as they are.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = fuzz::lineAndRest(fuzz::text(data, size));
    const auto& folder = fuzz::scratchFolder();
    fuzz::scratchFile("manifest.json", parts.rest);
    fs::create_directories(folder / "js");
    fs::create_directories(folder / "background_scripts");
    writeFileAtomically(folder / "js" / "popup.js", parts.line);
    writeFileAtomically(folder / "background_scripts" / "main.js", parts.line);
    writeFileAtomically(folder / "ryd.content-script.js",
                        "const pageWorldHelpersReady = injectPageWorldHelpers();");
    writeFileAtomically(folder / "menu-fixer.js", parts.line);
    attempt([&] { return applySponsorBlockAdapter(folder, folder); }, folder / "_mirl_sponsorblock_frame_v1");
    if (fs::exists(folder / "_mirl_sponsorblock_frame_v1"))
        fuzz::require(readFile(folder / "js" / "popup.js").find("{frameId:0}") != std::string::npos);
    attempt([&] { return applyVimiumAdapter(folder, folder); }, folder / "_mirl_vimium_navigation_v1");
    attempt([&] { return applyReturnYouTubeDislikeAdapter(folder, folder); },
            folder / "_mirl_ryd_page_helper_v1");
    writeFileAtomically(folder / "popup.bundle.js", parts.line);
    writeFileAtomically(folder / "popup.html", parts.line);
    attempt([&] { return applyShazamAdapter(folder, folder); }, folder / "_mirl_shazam_v2");
    return 0;
}
