#include "QuorKit/Language.h"

#include <cstdlib>

namespace QuorKit {

std::string firstPreferredLanguage(const std::function<std::optional<std::string>(const char*)>& env) {
    // LANGUAGE is a colon-separated priority list; its first non-empty entry leads.
    if (auto list = env("LANGUAGE")) {
        std::string_view rest = *list;
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const auto entry = rest.substr(0, colon);
            if (!entry.empty())
                return std::string(entry);
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (auto value = env(name); value && !value->empty()) {
            // The C and POSIX locales carry no language: Qt reads them as English.
            if (*value == "C" || *value == "POSIX" || value->rfind("C.", 0) == 0)
                return "en";
            return *value;
        }
    }
    return "en";
}

bool isFrenchTag(std::string_view tag) {
    return tag.substr(0, 2) == "fr";
}

bool prefersFrench() {
    static const bool french = isFrenchTag(firstPreferredLanguage([](const char* name) -> std::optional<std::string> {
        if (const char* v = std::getenv(name))
            return std::string(v);
        return std::nullopt;
    }));
    return french;
}

} // namespace QuorKit
