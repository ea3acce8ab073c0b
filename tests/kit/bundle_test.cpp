// Finding the bundle that holds a program, and reading its information with the fallbacks.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "QuorKit/Bundle.h"

namespace {

// Creates the missing parent folders first, so a test can name a path several levels deep.
// ASSERT_TRUE leaves only this helper when the file cannot be opened: the failure is recorded, but
// the calling test goes on.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(Bundle, InstalledLayoutNamesTheBundleFolder) {
    QTemporaryDir dir;
    const QString app = dir.filePath("My Apps/quorGlyphwick.app");
    write(app + "/Info.json", R"({"CFBundleIdentifier": "com.example.app", "CFBundleDisplayName": "Shown"})");
    QDir().mkpath(app + "/usr/bin");
    const auto bundle = QuorKit::bundleOfProgram(app + "/usr/bin");
    EXPECT_EQ(bundle.path, QDir(app).absolutePath());
    EXPECT_EQ(bundle.identifier(), "com.example.app");
    EXPECT_EQ(QuorKit::aboutAppName(bundle), "Shown");
}

// Information beside the program is still read, yet the path stays empty: having values does not
// imply having a bundle.
TEST(Bundle, BuildTreeHasInformationButNoBundle) {
    QTemporaryDir dir;
    write(dir.filePath("bin/Info.json"), R"({"CFBundleVersion": "7"})");
    const auto bundle = QuorKit::bundleOfProgram(dir.filePath("bin"));
    EXPECT_TRUE(bundle.path.isEmpty());
    EXPECT_EQ(bundle.text("CFBundleVersion"), "7");
}

// Each folder lacks one of the two conditions: "plain" has an Info.json but no .app suffix,
// "empty.app" has the suffix but no Info.json.
TEST(Bundle, FolderWithoutAppSuffixOrInformationIsNoBundle) {
    QTemporaryDir dir;
    write(dir.filePath("plain/Info.json"), "{}");
    QDir().mkpath(dir.filePath("plain/usr/bin"));
    EXPECT_TRUE(QuorKit::bundleOfProgram(dir.filePath("plain/usr/bin")).path.isEmpty());
    QDir().mkpath(dir.filePath("empty.app/usr/bin"));
    EXPECT_TRUE(QuorKit::bundleOfProgram(dir.filePath("empty.app/usr/bin")).path.isEmpty());
    EXPECT_FALSE(QuorKit::openBundle(dir.filePath("empty.app")));
}

TEST(Bundle, AboutNameFallsBackToTheBrand) {
    const struct {
        const char* info;
        const char* name;
    } cases[] = {
        {R"({"CFBundleDisplayName": "quorGlyphwick"})", "quorGlyphwick"},
        {R"({})", "quorTools"},
        {R"({"CFBundleDisplayName": 12, "CFBundleName": "Other"})", "quorTools"},
        {R"([1, 2])", "quorTools"},
        {"not json", "quorTools"},
    };
    // Only a display name that is text counts. With 12 as CFBundleDisplayName the result is the
    // brand, not "Other" from CFBundleName, and a JSON array or broken JSON behaves like an empty
    // object.
    for (const auto& c : cases) {
        QTemporaryDir dir;
        write(dir.filePath("x.app/Info.json"), c.info);
        QDir().mkpath(dir.filePath("x.app/usr/bin"));
        EXPECT_EQ(QuorKit::aboutAppName(QuorKit::bundleOfProgram(dir.filePath("x.app/usr/bin"))), c.name) << c.info;
    }
}
