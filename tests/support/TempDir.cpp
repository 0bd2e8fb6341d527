#include "support/TempDir.h"

#include <stdlib.h>

#include <stdexcept>

namespace mirl::test {

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "mirl-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("couldn’t create a temporary folder");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace mirl::test
