/*
 * Signs 100,000,000 generated bytes, writes them to a temporary file and times only the check that
 * reads this file.
 */
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "core/updates/UpdateSignature.h"
#include "support/TempDir.h"
#include "support/UpdateArchives.h"

namespace {

using namespace mirl;

// Verifying the signature of a 100 MB update archive, read from its file: at most a second.
void BM_VerifyUpdateArchive(benchmark::State& state) {
    test::TempDir folder;
    std::string archive(100'000'000, '\0');
    // A fixed nonzero start gives the same bytes every run; from zero, the shifts and xors would
    // yield only zeros.
    std::uint64_t bits = 88172645463325252ull;
    for (auto& byte : archive) {
        bits ^= bits << 13;
        bits ^= bits >> 7;
        bits ^= bits << 17;
        byte = static_cast<char>(bits);
    }
    test::SigningKey key;
    const std::string signature = key.sign(archive);
    std::ofstream(folder / "mirl-update.tar.gz", std::ios::binary) << archive;
    // The stream above was a temporary, closed by now, so the file is complete and the copy in
    // memory can go.
    archive.clear();
    archive.shrink_to_fit();
    for (auto _ : state) {
        bool verified = verifyUpdateFileSignature(folder / "mirl-update.tar.gz", signature, key.publicKey());
        if (!verified) state.SkipWithError("the signature didn’t verify");
        benchmark::DoNotOptimize(verified);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 100'000'000);
}
BENCHMARK(BM_VerifyUpdateArchive)->Unit(benchmark::kMillisecond);

}  // namespace
