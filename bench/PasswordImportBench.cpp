#include <benchmark/benchmark.h>

#include <string>

#include "core/passwords/PasswordImport.h"

namespace {

using namespace mirl;

// An export at the limits: 10,000 accounts in just under 10 MB, each with a long note, a
// title and a one-time code, a tenth of them with text outside ASCII and quoted fields.
std::string largestExport() {
    std::string data = "name,url,username,password,notes,otpauth\n";
    const std::string note(900, 'n');
    for (int i = 0; i < 10000; ++i) {
        std::string n = std::to_string(i);
        if (i % 10 == 0) {
            data += "\"Caf\xC3\xA9 " + n + ", the one\",https://www.example" + n + ".com/login?next=%2F,\"j\xC3\xB6rg" +
                    n + "\",\"p\"\"w" + n + "\",\"Notiz \xC3\xBC" "ber " + note + "\",otpauth://totp/x?secret=" + n +
                    "\n";
        } else {
            data += "Site " + n + ",https://accounts.site" + n + ".example/signin,user" + n + "@example.com,pw-" +
                    n + "-Xq9!," + note + ",\n";
        }
    }
    return data;
}

// The goal: under 400 ms for the whole review, on the worker.
void BM_PasswordCSVReview(benchmark::State& state) {
    const std::string data = largestExport();
    if (data.size() > largestPasswordCSV || data.size() < largestPasswordCSV * 9 / 10)
        state.SkipWithError("the export isn’t about 10 MB");
    for (auto _ : state) {
        auto review = reviewPasswordCSV(data);
        if (review.entries.size() != 10000) state.SkipWithError("not every account was reviewed");
        benchmark::DoNotOptimize(review);
    }
    state.counters["bytes"] = static_cast<double>(data.size());
}
BENCHMARK(BM_PasswordCSVReview)->Unit(benchmark::kMillisecond);

}  // namespace
