#include "model/ResultLabels.h"

#include <QCoreApplication>
#include <QStringList>
#include <charconv>
#include <cmath>

namespace Glyphwick {
namespace {

struct ResultText {
    Q_DECLARE_TR_FUNCTIONS(ResultText)
};

// printf's "%.<decimals>f" with a decimal point whatever the locale; `sign` adds "+" before a
// value printf would print without one (as "%+" does; "-0" keeps its minus, as printf's does).
QString fixed(double value, int decimals, bool sign = false) {
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc())
        return QStringLiteral("?");
    QString text = QString::fromLatin1(buffer, end - buffer);
    if (sign && !text.startsWith(u'-'))
        text.prepend(u'+');
    return text;
}

} // namespace

QString slantWidthLabel(const MatchEngine::MatchResult& result) {
    const auto numbers = MatchEngine::slantWidth(result);
    //: The slant in degrees with its sign, then the width ratio.
    QString label =
        ResultText::tr("slanted %1°  ·  width ×%2").arg(fixed(numbers.degrees, 0, true), fixed(numbers.widthRatio, 2));
    // A face found letter-spaced says by how much (what rounds to +0.00 says nothing).
    if (std::fabs(result.tracking) >= 0.005)
        //: The letter-spacing the face was drawn with to match, in em, with its sign.
        label += ResultText::tr("  ·  tracking %1 em").arg(fixed(result.tracking, 2, true));
    // A face found only when drawn without its kerning says so.
    if (result.unkerned())
        label += ResultText::tr("  ·  unkerned");
    return label;
}

QString straightenedLabel(const MatchEngine::Straightened& straightened) {
    QStringList parts;
    const QString turn = fixed(std::abs(straightened.degrees), 1);
    if (turn != QLatin1String("0.0"))
        //: How far a line of the picture was turned to make it level, in degrees.
        parts << ResultText::tr("turned %1°").arg(turn);
    if (const auto percent = std::lround(std::abs(straightened.keystone) * 100); percent > 0)
        //: How much shorter one end of a line was than the other (seen from the side), in per cent.
        parts << ResultText::tr("perspective %1%").arg(percent);
    return parts.join(QStringLiteral("  ·  "));
}

} // namespace Glyphwick
