#pragma once

#include <QString>
#include <string>

// Trimming and the results filter's text matching.
namespace Glyphwick {

// White space removed at both ends: the Unicode space separators (category Zs) and the tab.
// Line breaks are not white space here and stay.
QString trimSpacesAndTabs(const QString& text);
std::string trimSpacesAndTabs(const std::string& utf8);

// The text as the filter compares it: full Unicode lower-case mapping (one letter may become
// several, final sigma included), then canonical composition (NFC), so that a precomposed
// accented letter and its decomposed form compare equal.
QString searchForm(const QString& text);

// The query the filter field gives: trimmed of spaces and tabs, then in search form; empty
// when the field holds only white space.
QString filterQuery(const QString& filter);

// True when the name in search form contains the query (made by filterQuery) on whole
// characters: a match never stops between a letter and an accent that belongs to it.
bool matchesFilter(const QString& name, const QString& query);

} // namespace Glyphwick
