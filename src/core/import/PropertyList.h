#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mirl {

// A parsed property list (binary or XML) that frees itself; its nodes are read through the
// helpers below, which answer none for a node of another type.
class PropertyList {
public:
    // Throws ProfileImport::Failure when the bytes are no property list.
    explicit PropertyList(std::string_view bytes);
    ~PropertyList();
    PropertyList(const PropertyList&) = delete;
    PropertyList& operator=(const PropertyList&) = delete;

    void* root() const { return root_; }

private:
    void* root_ = nullptr;
};

namespace plistnode {
bool isDictionary(void* node);
bool isArray(void* node);
void* member(void* dictionary, const char* key);
std::optional<std::string_view> string(void* node);
std::optional<std::int64_t> integer(void* node);
std::uint32_t arraySize(void* node);
void* element(void* array, std::uint32_t index);
// Calls `visit(key, value)` for each member of a dictionary.
template <class Visit>
void forEachMember(void* dictionary, Visit&& visit);
struct MemberIterator {
    explicit MemberIterator(void* dictionary);
    ~MemberIterator();
    // False past the last member.
    bool next(std::string_view& key, void*& value);
    void* dictionary_;
    void* iterator_ = nullptr;
    char* key_ = nullptr;
};
template <class Visit>
void forEachMember(void* dictionary, Visit&& visit) {
    MemberIterator members(dictionary);
    std::string_view key;
    void* value = nullptr;
    while (members.next(key, value)) visit(key, value);
}
}  // namespace plistnode

}  // namespace mirl
