#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace QuorKit {

// The user's first preferred language as Qt reads it on Linux: the first entry of LANGUAGE,
// else LC_ALL, LC_MESSAGES, LANG; "en" when none is set. `env` returns a variable's value.
std::string firstPreferredLanguage(const std::function<std::optional<std::string>(const char*)>& env);

// True when a preferred-language tag starts with "fr" ("fr", "fr_FR.UTF-8", "fr-CA", ...).
bool isFrenchTag(std::string_view tag);

// Process-wide flag, computed once from the environment on first use; never changes after.
bool prefersFrench();

} // namespace QuorKit
