#include "core/import/PropertyList.h"

#include <cstdlib>
#include <limits>

#include "core/import/PropertyListLibrary.h"
#include "core/profiles/ProfileImportFailure.h"

namespace mirl {

namespace {

// Loaded by the first property list read; every node comes from one.
const PropertyListLibrary& library() {
    try {
        return featureModule<PropertyListLibrary>("plist", "the import of property lists");
    } catch (const FeatureUnavailable& missing) {
        throw ProfileImport::Failure(missing.what());
    }
}

}  // namespace

PropertyList::PropertyList(std::string_view bytes) {
    plist_t root = nullptr;
    if (bytes.size() <= std::numeric_limits<std::uint32_t>::max())
        library().plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    if (!root)
        throw ProfileImport::Failure("The data couldn’t be read because it isn’t in the correct format.");
    root_ = root;
}

PropertyList::~PropertyList() { library().plist_free(static_cast<plist_t>(root_)); }

namespace plistnode {

bool isDictionary(void* node) { return node && library().plist_get_node_type(node) == PLIST_DICT; }
bool isArray(void* node) { return node && library().plist_get_node_type(node) == PLIST_ARRAY; }

void* member(void* dictionary, const char* key) {
    return isDictionary(dictionary) ? library().plist_dict_get_item(dictionary, key) : nullptr;
}

std::optional<std::string_view> string(void* node) {
    if (!node || library().plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    std::uint64_t length = 0;
    const char* text = library().plist_get_string_ptr(node, &length);
    if (!text) return std::string_view();
    return std::string_view(text, static_cast<std::size_t>(length));
}

std::optional<std::int64_t> integer(void* node) {
    if (!node || library().plist_get_node_type(node) != PLIST_UINT) return std::nullopt;
    std::uint64_t value = 0;
    library().plist_get_uint_val(node, &value);
    return static_cast<std::int64_t>(value);
}

std::uint32_t arraySize(void* node) { return isArray(node) ? library().plist_array_get_size(node) : 0; }
void* element(void* array, std::uint32_t index) { return library().plist_array_get_item(array, index); }

MemberIterator::MemberIterator(void* dictionary) : dictionary_(dictionary) {
    if (isDictionary(dictionary)) {
        plist_dict_iter iterator = nullptr;
        library().plist_dict_new_iter(dictionary, &iterator);
        iterator_ = iterator;
    }
}

MemberIterator::~MemberIterator() {
    std::free(key_);
    std::free(iterator_);
}

bool MemberIterator::next(std::string_view& key, void*& value) {
    if (!iterator_) return false;
    std::free(key_);
    key_ = nullptr;
    plist_t item = nullptr;
    library().plist_dict_next_item(dictionary_, iterator_, &key_, &item);
    if (!key_ || !item) return false;
    key = key_;
    value = item;
    return true;
}

}  // namespace plistnode

}  // namespace mirl
