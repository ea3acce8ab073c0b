/*
 * Returns version and build number from compile-time macros, so the answers do not depend on any
 * Info.json.
 */
#include "QuorKit/BuildInfo.h"

namespace QuorKit {

QString compiledBuildNumber() {
    return QStringLiteral(QUOR_BUILD_NUMBER);
}

QString compiledVersion() {
    return QStringLiteral(QUOR_VERSION);
}

QString versionLine() {
    return QStringLiteral("quorGlyphwick %1 (build %2)").arg(compiledVersion(), compiledBuildNumber());
}

} // namespace QuorKit
