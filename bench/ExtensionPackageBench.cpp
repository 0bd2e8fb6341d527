#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/extensions/CRXVerifier.h"
#include "support/CrxPackages.h"
#include "support/TempDir.h"
#include "support/ZipWriter.h"

namespace {

using namespace mirl;

// About 100 MB in 5,000 files under 50 folders, as a large store package; the bytes are varied
// enough that they barely compress.
std::string largePackage() {
    std::vector<test::ZipEntry> entries{
        {"manifest.json", R"({"name":"big","version":"1","manifest_version":3})"}};
    std::uint64_t state = 88172645463325252ull;
    for (int i = 0; i < 5000; ++i) {
        std::string data(20'000, '\0');
        for (auto& byte : data) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            byte = static_cast<char>(state);
        }
        entries.push_back(
            {"assets/" + std::to_string(i % 50) + "/" + std::to_string(i) + ".bin", std::move(data)});
    }
    return test::crxPackage(test::zipArchive(entries), {{&test::rsaTestKey()}, {&test::ecTestKey()}});
}

long residentKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return 0;
}

// The goal: under 2 s to verify and unpack the package, holding at most one more buffer of its
// size plus 32 MB: the peak resident size above the package itself is reported as "extra MB".
void BM_VerifyAndUnpackLargePackage(benchmark::State& state) {
    const std::string package = largePackage();
    double extraMegabytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        test::TempDir staging;
        std::ofstream("/proc/self/clear_refs") << "5";  // restarts the peak count
        long before = residentKilobytes("VmRSS:");
        state.ResumeTiming();
        auto verified = CRXVerifier::verify(package, std::nullopt, false);
        CRXVerifier::extract(verified.zip, staging / "out");
        state.PauseTiming();
        extraMegabytes = std::max(extraMegabytes, (residentKilobytes("VmHWM:") - before) * 1024 / 1e6);
        state.ResumeTiming();
    }
    state.counters["package MB"] = package.size() / 1e6;
    state.counters["extra MB"] = extraMegabytes;
}
BENCHMARK(BM_VerifyAndUnpackLargePackage)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
