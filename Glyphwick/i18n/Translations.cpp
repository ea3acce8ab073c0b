#include "i18n/Translations.h"

#include <QCoreApplication>
#include <QTranslator>

#include "QuorKit/Language.h"

namespace Glyphwick {

bool installTranslations() {
    static const bool french = [] {
        if (!QuorKit::prefersFrench())
            return false;
        // Parented to the application, which outlives every text made from it.
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (!translator->load(QStringLiteral(":/i18n/glyphwick_fr.qm"))) {
            delete translator;
            return false;
        }
        return QCoreApplication::installTranslator(translator);
    }();
    return french;
}

} // namespace Glyphwick
