/*
 * Tries out modules loaded at run time: one that is absent raises FeatureUnavailable, whose text
 * opens with the caller's feature name and contains the library file's name, and one that loads
 * answers a second request with the same pointer.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/base/FeatureModule.h"
#include "core/base/PdfText.h"
#include "core/base/ProgramFolders.h"

namespace mirl {
namespace {

TEST(FeatureModuleTests, AMissingModuleNamesTheFeatureAndTheLoadersReason) {
    try {
        loadFeatureModule("not-built", "the missing feature");
        FAIL() << "loaded a module that does not exist";
    } catch (const FeatureUnavailable& missing) {
        const std::string text = missing.what();
        // rfind with position 0 can match only at the very start, so this checks the prefix
        // without searching the whole text.
        EXPECT_EQ(text.rfind("the missing feature isn’t available: ", 0), 0u) << text;
        EXPECT_NE(text.find("libmirl-not-built.so"), std::string::npos) << text;
    }
}

TEST(FeatureModuleTests, TheBuiltModulesLoadOnceFromTheBuildTree) {
    EXPECT_TRUE(runsFromBuildTree());
    for (const char* name : {"pdf", "markdown", "archive", "sound", "location", "plist", "svg"}) {
        const void* first = loadFeatureModule(name, name);
        EXPECT_NE(first, nullptr) << name;
        EXPECT_EQ(loadFeatureModule(name, name), first) << name;
    }
}

TEST(FeatureModuleTests, ThePdfReaderRefusesBytesThatAreNoPdf) {
    for (const char* bytes : {"", "not a pdf", "%PDF-1.4 truncated"})
        EXPECT_FALSE(PdfText::open(bytes).has_value()) << bytes;
}

}  // namespace
}  // namespace mirl
