/*
 * Checks which language tag a set of environment variables leads to and whether that tag counts as
 * French. Each table row carries its own variables, and the test hands them to
 * firstPreferredLanguage through a lookup lambda, so a row does not depend on the machine's
 * locale; the returned tag then goes through isFrenchTag.
 */
#include <gtest/gtest.h>

#include <map>

#include "QuorKit/Language.h"

namespace {

struct LanguageCase {
    const char* name;
    std::map<std::string, std::string> env;
    bool french;
};

class Language : public testing::TestWithParam<LanguageCase> {};

TEST_P(Language, FirstPreferredLanguageDecides) {
    const auto& c = GetParam();
    const auto first = QuorKit::firstPreferredLanguage([&](const char* name) -> std::optional<std::string> {
        if (auto it = c.env.find(name); it != c.env.end())
            return it->second;
        // A variable absent from the row is reported as unset, while one mapped to "" comes back
        // as an empty string, so the rows can tell the two apart.
        return std::nullopt;
    });
    EXPECT_EQ(QuorKit::isFrenchTag(first), c.french) << "first language: " << first;
}

const LanguageCase languageCases[] = {
    {"NothingSetIsEnglish", {}, false},
    {"LangFrench", {{"LANG", "fr_FR.UTF-8"}}, true},
    {"LangEnglish", {{"LANG", "en_GB.UTF-8"}}, false},
    {"LanguageListLeads", {{"LANGUAGE", "fr:en"}, {"LANG", "en_US.UTF-8"}}, true},
    {"LanguageListFirstEntryOnly", {{"LANGUAGE", "en_US:fr_FR"}, {"LANG", "fr_FR.UTF-8"}}, false},
    {"EmptyLanguageEntrySkipped", {{"LANGUAGE", ":fr_CA"}}, true},
    {"EmptyLanguageFallsBack", {{"LANGUAGE", ""}, {"LANG", "fr_BE.UTF-8"}}, true},
    {"LcAllBeforeLang", {{"LC_ALL", "en_US.UTF-8"}, {"LANG", "fr_FR.UTF-8"}}, false},
    {"LcMessagesBeforeLang", {{"LC_MESSAGES", "fr_CH.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, true},
    {"CLocaleIsEnglish", {{"LC_ALL", "C"}, {"LANG", "fr_FR.UTF-8"}}, false},
    {"CUtf8LocaleIsEnglish", {{"LANG", "C.UTF-8"}}, false},
    {"OtherLanguage", {{"LANG", "de_DE.UTF-8"}}, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, Language, testing::ValuesIn(languageCases),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
