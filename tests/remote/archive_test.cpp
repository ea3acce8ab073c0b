// Unpacking checks every entry before bsdtar writes anything, and finding the application in
// the unpacked folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include "QuorRemote/Archive.h"
#include "remote_test_support.h"

using namespace QuorRemote;
using RemoteTest::Entry;

namespace {

// Every path under `folder`, links not followed.
QStringList tree(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(QDir(folder).relativeFilePath(it.next()));
    out.sort();
    return out;
}

struct UnsafeCase {
    const char* name;
    std::vector<Entry> entries;
    const char* format;
    const char* reason;
};

class UnsafeArchive : public testing::TestWithParam<UnsafeCase> {};

const std::string outside = "@OUTSIDE@"; // replaced by the absolute path of a folder next to the work folder

} // namespace

TEST_P(UnsafeArchive, IsRefusedBeforeAnythingIsWritten) {
    const UnsafeCase& c = GetParam();
    QTemporaryDir dir;
    const QString work = dir.filePath("work");
    const QString out = dir.filePath("outside");
    RemoteTest::writeFile(out + "/keep", "kept");
    std::vector<Entry> entries = c.entries;
    for (Entry& e : entries) {
        for (std::string* s : {&e.path, &e.target})
            if (auto at = s->find(outside); at != std::string::npos)
                s->replace(at, outside.size(), out.toStdString());
    }
    const QString zip = dir.filePath("work/u.zip");
    QDir().mkpath(work);
    ASSERT_TRUE(RemoteTest::writeArchive(zip, entries, c.format));

    const auto failure = unpackArchive("/usr/bin/bsdtar", zip, work + "/x");
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->startsWith("archive refusée (" + QString::fromUtf8(c.reason) + ")")) << failure->toStdString();
    EXPECT_EQ(tree(work), QStringList{"u.zip"});
    EXPECT_EQ(tree(out), QStringList{"keep"});
    EXPECT_EQ(RemoteTest::readFile(out + "/keep"), "kept");
}

INSTANTIATE_TEST_SUITE_P(
    Remote, UnsafeArchive,
    testing::ValuesIn(std::vector<UnsafeCase>{
        {"AbsolutePath", {{"a.app/Info.json"}, {outside + "/evil"}}, "zip", "chemin absolu"},
        {"DotDot", {{"a.app/Info.json"}, {"../outside/evil"}}, "zip", "chemin avec .."},
        {"DotDotInside", {{"a.app/../../outside/evil"}}, "pax", "chemin avec .."},
        {"LinkToAbsolute", {{"a.app/lib", Entry::symlink, "/etc"}}, "zip", "lien vers l'extérieur"},
        {"LinkUpAndOut", {{"a.app/lib", Entry::symlink, "../../outside"}}, "zip", "lien vers l'extérieur"},
        {"LinkClimbsOutOfALink",
         {{"a.app/here", Entry::symlink, "."}, {"a.app/up", Entry::symlink, "here/../.."}},
         "zip",
         "lien vers l'extérieur"},
        {"WriteThroughALink",
         {{"a.app/sub", Entry::folder}, {"a.app/lnk", Entry::symlink, "sub"}, {"a.app/lnk/file"}},
         "zip",
         "chemin à travers un lien"},
        {"HardLinkOut", {{"a.app/h", Entry::hardlink, "../outside/keep"}}, "pax", "lien vers l'extérieur"},
        {"HardLinkAbsolute", {{"a.app/h", Entry::hardlink, outside + "/keep"}}, "pax", "lien vers l'extérieur"},
        {"HardLinkToALink",
         {{"a.app/d/l", Entry::symlink, "../x"}, {"h", Entry::hardlink, "a.app/d/l"}},
         "pax",
         "lien vers l'extérieur"},
        {"CharacterDevice", {{"a.app/null", Entry::charDevice}}, "pax", "fichier spécial"},
        {"Fifo", {{"a.app/pipe", Entry::fifo}}, "pax", "fichier spécial"},
    }),
    [](const testing::TestParamInfo<UnsafeCase>& p) { return std::string(p.param.name); });

TEST(Archive, SafeLinksInsideAreUnpacked) {
    QTemporaryDir dir;
    const QString zip = dir.filePath("u.zip");
    ASSERT_TRUE(RemoteTest::writeArchive(zip,
                                         {{"a.app/usr/lib/libx.so.1"},
                                          {"a.app/usr/lib/libx.so", Entry::symlink, "libx.so.1"},
                                          {"a.app/lib", Entry::symlink, "usr/lib"},
                                          {"a.app/usr/bin/tool", Entry::symlink, "../lib/./libx.so.1"},
                                          {"./a.app/copy", Entry::hardlink, "a.app/usr/lib/libx.so.1"}},
                                         "pax"));
    EXPECT_FALSE(unpackArchive("/usr/bin/bsdtar", zip, dir.filePath("x")));
    EXPECT_EQ(RemoteTest::readFile(dir.filePath("x/a.app/lib/libx.so")), "content of a.app/usr/lib/libx.so.1");
    EXPECT_EQ(RemoteTest::readFile(dir.filePath("x/a.app/usr/bin/tool")), "content of a.app/usr/lib/libx.so.1");
    EXPECT_EQ(RemoteTest::readFile(dir.filePath("x/a.app/copy")), "content of a.app/usr/lib/libx.so.1");
}

TEST(Archive, UnreadableArchiveAndToolFailure) {
    QTemporaryDir dir;
    RemoteTest::writeFile(dir.filePath("u.zip"), "PK\3\4 this is not a zip");
    EXPECT_EQ(unpackArchive("/usr/bin/bsdtar", dir.filePath("u.zip"), dir.filePath("x")), "archive illisible");
    EXPECT_EQ(runTool("/bin/false", {}), "/bin/false a échoué (1)");
    EXPECT_TRUE(runTool(dir.filePath("no such tool"), {}));
    EXPECT_FALSE(runTool("/bin/true", {}));
}

TEST(Archive, FindAppSkipsOtherApplicationsWithoutLookingInside) {
    QTemporaryDir dir;
    const QString log = dir.filePath("log");
    const QString x = dir.filePath("x");
    RemoteTest::makeBundle(x + "/Other.app", "com.example.other", 1, log);
    RemoteTest::makeBundle(x + "/Other.app/Inner.app", "com.quor.glyphwick", 1, log);
    RemoteTest::makeBundle(x + "/NoInfo.app/Inner.app", "com.quor.glyphwick", 1, log);
    QFile::remove(x + "/NoInfo.app/Info.json");
    RemoteTest::writeFile(x + "/file.app", "not a folder");
    EXPECT_FALSE(findApp(x, "com.quor.glyphwick"));

    RemoteTest::makeBundle(x + "/deep/er/quorGlyphwick.app", "com.quor.glyphwick", 2, log);
    EXPECT_EQ(findApp(x, "com.quor.glyphwick"), QDir(x).absoluteFilePath("deep/er/quorGlyphwick.app"));
    EXPECT_EQ(findApp(x, "com.example.other"), QDir(x).absoluteFilePath("Other.app"));
    EXPECT_FALSE(findApp(dir.filePath("missing"), "com.quor.glyphwick"));
}

TEST(Archive, FindAppIgnoresLinks) {
    QTemporaryDir dir;
    const QString x = dir.filePath("x");
    RemoteTest::makeBundle(dir.filePath("elsewhere/quorGlyphwick.app"), "com.quor.glyphwick", 1, dir.filePath("log"));
    QDir().mkpath(x);
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere/quorGlyphwick.app"), x + "/quorGlyphwick.app"));
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), x + "/folder"));
    EXPECT_FALSE(findApp(x, "com.quor.glyphwick"));
}
