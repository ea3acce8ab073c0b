#pragma once

#include <QString>

// What the running program was compiled as, whatever the folder around it holds: the build
// number (the CMake cache variable GLYPHWICK_BUILD_NUMBER, which the Info.json made with it also
// carries as CFBundleVersion) and the project's version. Scripts ask an installed program for
// them with `glyphwick --version`.
namespace QuorKit {

QString compiledBuildNumber();
QString compiledVersion();

// "quorGlyphwick VERSION (build N)", what --version prints.
QString versionLine();

} // namespace QuorKit
