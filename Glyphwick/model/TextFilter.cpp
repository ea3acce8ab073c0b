#include "model/TextFilter.h"

#include <QTextBoundaryFinder>
#include <unicode/ustring.h>

namespace Glyphwick {
namespace {

bool isSpaceOrTab(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// ICU's full lower-case mapping in the root locale (no language-specific rules).
QString lowerFull(const QString& text) {
    if (text.isEmpty())
        return text;
    const auto* src = reinterpret_cast<const UChar*>(text.utf16());
    const auto srcLength = static_cast<int32_t>(text.size());
    QString out(text.size(), Qt::Uninitialized);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strToLower(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), src,
                                            srcLength, "", &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(length); // one letter can lower-case to several (İ gives i + U+0307)
            continue;
        }
        if (U_FAILURE(status))
            return text.toLower(); // cannot happen for valid UTF-16; Qt's mapping is close
        out.resize(length);
        return out;
    }
    return text.toLower();
}

} // namespace

QString trimSpacesAndTabs(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

std::string trimSpacesAndTabs(const std::string& utf8) {
    return trimSpacesAndTabs(QString::fromStdString(utf8)).toStdString();
}

QString searchForm(const QString& text) {
    // Decomposed first, so that the mapping sees every accent as its own character whatever
    // form the text came in, then composed again for the comparison.
    return lowerFull(text.normalized(QString::NormalizationForm_D)).normalized(QString::NormalizationForm_C);
}

QString filterQuery(const QString& filter) {
    return searchForm(trimSpacesAndTabs(filter));
}

bool matchesFilter(const QString& name, const QString& query) {
    if (query.isEmpty())
        return true;
    const QString haystack = searchForm(name);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, haystack);
    for (qsizetype at = haystack.indexOf(query); at >= 0; at = haystack.indexOf(query, at + 1)) {
        graphemes.setPosition(at);
        if (!graphemes.isAtBoundary())
            continue;
        graphemes.setPosition(at + query.size());
        if (graphemes.isAtBoundary())
            return true;
    }
    return false;
}

} // namespace Glyphwick
