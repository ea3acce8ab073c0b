#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace MatchEngine {

// The code points of a UTF-8 text; absent when the bytes are not well-formed UTF-8.
std::optional<std::u32string> decodeUtf8(std::string_view utf8);

// The code points as UTF-8 (each one a valid character: decodeUtf8's output).
std::string encodeUtf8(std::u32string_view chars);

} // namespace MatchEngine
