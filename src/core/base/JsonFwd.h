#pragma once

// What a record's header needs to declare its JSON coding. The coding itself, in the record's
// .cpp file, includes core/base/Json.h.

namespace mirl {

class JsonWriter;
class JsonIn;
struct JsonPieces;

}  // namespace mirl
