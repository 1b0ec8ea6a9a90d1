#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/JsonScanner.h"

namespace tessaroute {

// Just enough JSON for the program's own files: null, true/false, whole numbers, strings, lists
// and objects (keys unique, in the order read). Fractions and exponents are refused: no field of
// ours holds one.
struct Json {
    using List = std::vector<Json>;
    using Object = std::vector<std::pair<std::string, Json>>;
    std::variant<std::nullptr_t, bool, std::int64_t, std::string, List, Object> value = nullptr;

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(value); }
    const std::int64_t* number() const { return std::get_if<std::int64_t>(&value); }
    const std::string* string() const { return std::get_if<std::string>(&value); }
    const List* list() const { return std::get_if<List>(&value); }
    const Object* object() const { return std::get_if<Object>(&value); }
};

// Deeper nesting than this is refused, so a hostile file cannot exhaust the stack.
inline constexpr int kMaxJsonDepth = 16;

// The value, or where and why the text is not JSON ("at character 12: ...").
std::variant<Json, std::string> parseJson(const std::string& text);

}  // namespace tessaroute
