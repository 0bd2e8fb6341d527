// Writes the shipped list of blocked domains: the block rules of the given filter lists that
// no exception frees, sorted, one a line with LF endings. Run by the build.
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "core/privacy/FilterListDomains.h"

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::cerr << "usage: adblock-domains OUTPUT FILTER-LIST...\n";
        return 2;
    }
    // The lists are read together, so an exception in one frees a domain blocked by another.
    std::string text;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::cerr << "adblock-domains: can’t read " << argv[i] << "\n";
            return 1;
        }
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        text.push_back('\n');
    }
    auto domains = mirl::parseFilterListDomains(text);
    std::string out;
    for (const auto& domain : domains) out.append(domain).push_back('\n');
    std::string temporary = std::string(argv[1]) + ".partial";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << out;
        if (!file.flush()) {
            std::cerr << "adblock-domains: can’t write " << temporary << "\n";
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), argv[1]) != 0) {
        std::cerr << "adblock-domains: can’t write " << argv[1] << "\n";
        return 1;
    }
    std::cout << "adblock-domains: " << domains.size() << " domains\n";
    return 0;
}
