#pragma once

#include <stdexcept>
#include <string>

namespace mirl {

// A feature only some users need (PDF text, rich text, sounds, location, the update archive,
// extension packages, SVG favicons) is built as a module of its own, "libmirl-NAME.so", and loaded when first
// used: the libraries it brings are not loaded at every start. A module links only its library and exports one
// table of functions, `mirlModuleTable`, whose type the feature's header declares.
class FeatureUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The table of module `name`, loaded once from the program's modules folder (runningProgramFolders:
// the build tree's for its own programs, else the one beside the installed executable). Throws
// FeatureUnavailable, naming `feature` ("the PDF reader") and what the loader said, when the
// module or a library it needs is missing.
const void* loadFeatureModule(const std::string& name, const std::string& feature);

template <class Table>
const Table& featureModule(const std::string& name, const std::string& feature) {
    return *static_cast<const Table*>(loadFeatureModule(name, feature));
}

}  // namespace mirl

// Defines the module's exported table; used once in each module's source.
#define MIRL_FEATURE_MODULE_TABLE(table) \
    extern "C" __attribute__((visibility("default"))) const void* mirlModuleTable() { return &(table); }

// A module's table of a library's own functions, one member per function under the
// function's name: `struct Table { LIST(MIRL_MODULE_MEMBER) };` and, in the module,
// `const Table table{LIST(MIRL_MODULE_ADDRESS)};`.
#define MIRL_MODULE_MEMBER(function) decltype(&::function) function;
#define MIRL_MODULE_ADDRESS(function) &::function,
