// A custom search template from the settings, with a query: the template is the text before
// the first line feed, the query the rest.
#include <cctype>

#include "FuzzSupport.h"
#include "core/base/UrlValue.h"
#include "core/model/SearchEngine.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = fuzz::text(data, size);
    auto cut = input.find('\n');
    auto templ = input.substr(0, cut);
    auto query = cut == std::string_view::npos ? std::string_view("mirl") : input.substr(cut + 1);
    (void)queryTemplate(SearchEngine::custom, templ);
    bool usable = searchURL(SearchEngine::custom, "mirl", templ).has_value();
    fuzz::require(usable == !customSearchTemplateProblem(SearchEngine::custom, templ));
    if (auto url = searchURL(SearchEngine::custom, query, templ)) {
        fuzz::require(Url::parse(url->absoluteString()).has_value());
        std::string scheme = url->scheme().value_or("");
        for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        fuzz::require(scheme == "https");
    }
    for (auto engine : allSearchEngines()) (void)searchURL(engine, query, std::nullopt);
    return 0;
}
