// Unpacking checks the whole listing of a zip before anything is written, and the bytes again as
// they are written; finding the application in the unpacked folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "QuorRemote/Archive.h"
#include "remote_test_support.h"

using namespace QuorRemote;
using RemoteTest::Entry;

namespace {

// Every path under `folder`, links not followed.
QStringList tree(const QString& folder) {
    // Paths are relative to `folder` and sorted, because QDirIterator promises no order and the
    // callers compare whole lists. Hidden and System are needed so that dot files, special files
    // and links leading nowhere are listed too; without them a stray entry could go unnoticed.
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(QDir(folder).relativeFilePath(it.next()));
    out.sort();
    return out;
}

// A folder that does not exist counts as 0 bytes, so the result serves as an upper bound only and
// does not show that anything was unpacked.
qint64 bytesUnder(const QString& folder) {
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        total += QFileInfo(it.next()).size();
    return total;
}

// `count` is how much data the entry really holds and `announced` the size its listing claims.
// Only the case with an understated size passes the latter; the others leave it at -1.
Entry zeros(std::string path, qint64 count, qint64 announced = -1) {
    Entry e(std::move(path));
    e.zeros = count;
    e.announced = announced;
    return e;
}

// Which helper builds the archive. The crafted zip serves the cases whose listing is itself
// irregular, such as a name given twice or a false size; the tar is written under a .zip name.
enum class Writer { libarchiveZip, craftedZip, tar };

// One archive that must be refused, with the way to build it and the message expected.
struct UnsafeCase {
    const char* name;
    std::vector<Entry> entries;
    Writer writer;
    // Only the beginning of the message is compared, so a case may stop before the path or spell
    // it out to pin down which entry is blamed.
    const char* reason;
    ArchiveLimits limits = {};
    bool refusedFromTheListing = true; // else while writing, within the limit
};

class UnsafeArchive : public testing::TestWithParam<UnsafeCase> {};

const std::string outside = "@OUTSIDE@"; // replaced by the absolute path of a folder next to the work folder

// At most 4096 unpacked bytes and 16 entries, low enough for tiny archives to go beyond either.
constexpr ArchiveLimits lowLimits{4096, 16};

} // namespace

// Builds the archive in `work`, then checks the listing on its own and unpacks to work/x. The
// sibling folder `outside` holds one known file, so an added, changed or removed file there would
// show at the end.
TEST_P(UnsafeArchive, IsRefusedAndWritesNothingOutside) {
    const UnsafeCase& c = GetParam();
    QTemporaryDir dir;
    const QString work = dir.filePath("work");
    const QString out = dir.filePath("outside");
    RemoteTest::writeFile(out + "/keep", "kept");
    // The case is shared and const, so the placeholder is replaced in a copy. The real path exists
    // only once the temporary folder does, long after the table of cases was written.
    std::vector<Entry> entries = c.entries;
    for (Entry& e : entries) {
        // Both the entry's own path and the target of a link may carry the placeholder.
        for (std::string* s : {&e.path, &e.target})
            if (auto at = s->find(outside); at != std::string::npos)
                s->replace(at, outside.size(), out.toStdString());
    }
    const QString zip = dir.filePath("work/u.zip");
    QDir().mkpath(work);
    if (c.writer == Writer::craftedZip)
        RemoteTest::writeFile(zip, RemoteTest::craftZip(entries));
    else
        ASSERT_TRUE(RemoteTest::writeArchive(zip, entries, c.writer == Writer::tar ? "pax" : "zip"));

    const QString expected = QString::fromUtf8(c.reason);
    // An empty result means the listing is accepted; otherwise it holds the reason for refusing.
    const auto listed = checkArchiveFile(zip, c.limits);
    EXPECT_EQ(listed.has_value(), c.refusedFromTheListing);
    if (listed) {
        // The check on bytes in memory has to give the same message as the check on the file, down
        // to the path it names.
        EXPECT_EQ(listed, checkArchive(RemoteTest::readFile(zip), c.limits)) << "memory and file disagree";
        EXPECT_TRUE(listed->startsWith(expected)) << listed->toStdString();
    }
    // Unpacking is tried whatever the listing check said, because it must refuse by itself. The
    // assertion comes before the message is read, as an empty optional has none.
    const auto failure = unpackArchiveFile(zip, work + "/x", c.limits);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->startsWith(expected)) << failure->toStdString();
    // A refusal from the listing leaves only the zip: not even the destination folder is made. The
    // whole of `work` is listed because "../outside/evil", taken from work/x, would land in
    // work/outside. A refusal while writing may leave files behind, but no more bytes than the
    // limit.
    if (c.refusedFromTheListing)
        EXPECT_EQ(tree(work), QStringList{"u.zip"});
    else
        EXPECT_LE(bytesUnder(work + "/x"), c.limits.unpackedBytes);
    EXPECT_EQ(tree(out), QStringList{"keep"});
    EXPECT_EQ(RemoteTest::readFile(out + "/keep"), "kept");
}

INSTANTIATE_TEST_SUITE_P(
    Remote, UnsafeArchive,
    testing::ValuesIn(std::vector<UnsafeCase>{
        {"AbsolutePath", {{"a.app/Info.json"}, {outside + "/evil"}}, Writer::libarchiveZip, "archive refusée (chemin absolu)"},
        {"DotDot", {{"a.app/Info.json"}, {"../outside/evil"}}, Writer::libarchiveZip, "archive refusée (chemin avec ..)"},
        {"DotDotInside", {{"a.app/../../outside/evil"}}, Writer::craftedZip, "archive refusée (chemin avec ..)"},
        {"NamedTwice", {{"a.app/f"}, {"./a.app//f", Entry::symlink, "g"}}, Writer::craftedZip,
         "archive refusée (entrée en double) : ./a.app//f"},
        {"LinkToAbsolute", {{"a.app/lib", Entry::symlink, "/etc"}}, Writer::libarchiveZip,
         "archive refusée (lien vers l'extérieur)"},
        {"LinkUpAndOut", {{"a.app/lib", Entry::symlink, "../../outside"}}, Writer::libarchiveZip,
         "archive refusée (lien vers l'extérieur)"},
        // A chain through the archive's own links: R is the folder itself, so R/R/R/R/R is still
        // app, and the four ".." climb out of the destination.
        {"LinkChainLeadsOut",
         {{"app/R", Entry::symlink, "."}, {"app/esc", Entry::symlink, "R/R/R/R/R/../../../../outside"}},
         Writer::libarchiveZip, "archive refusée (lien vers l'extérieur) : app/esc"},
        {"LinkClimbsOutOfALink",
         {{"a.app/here", Entry::symlink, "."}, {"a.app/up", Entry::symlink, "here/../.."}},
         Writer::libarchiveZip, "archive refusée (lien vers l'extérieur) : a.app/up"},
        // Inside the destination, but not inside the application folder that gets installed.
        {"LinkLeavesItsApplication",
         {{"b/data"}, {"a.app/usr/data", Entry::symlink, "../../b/data"}},
         Writer::libarchiveZip, "archive refusée (lien vers l'extérieur) : a.app/usr/data"},
        {"LinkLoop", {{"a.app/one", Entry::symlink, "two/x"}, {"a.app/two", Entry::symlink, "one"}},
         Writer::libarchiveZip, "archive refusée (lien en boucle)"},
        {"WriteThroughALink",
         {{"a.app/sub", Entry::folder}, {"a.app/lnk", Entry::symlink, "sub"}, {"a.app/lnk/file"}},
         Writer::libarchiveZip, "archive refusée (chemin à travers un lien) : a.app/lnk/file"},
        {"CharacterDevice", {{"a.app/null", Entry::charDevice}}, Writer::craftedZip, "archive refusée (fichier spécial)"},
        {"TarNamedZip", {{"a.app/Info.json"}}, Writer::tar, "archive refusée (pas une archive zip)"},
        // A compressed bomb: 1 MiB of zeros in about a kilobyte, with the limit at 4 KiB.
        {"UnpacksBeyondTheLimit", {{"a.app/Info.json"}, zeros("a.app/zeros", 1 << 20)}, Writer::libarchiveZip,
         "archive refusée (plus de 4096 octets une fois décompressée)", lowLimits},
        {"ManySmallFilesBeyondTheLimit",
         {zeros("a.app/1", 1500), zeros("a.app/2", 1500), zeros("a.app/3", 1500)}, Writer::libarchiveZip,
         "archive refusée (plus de 4096 octets une fois décompressée)", lowLimits},
        // The listing announces 100 bytes; the data holds more than the limit.
        {"SizeUnderstated", {{"a.app/Info.json"}, zeros("a.app/zeros", 20'000, 100)}, Writer::craftedZip,
         "archive refusée (plus de 4096 octets une fois décompressée)", lowLimits, false},
        {"TooManyEntries",
         [] {
             std::vector<Entry> many;
             // Seventeen entries, f0 to f16, one more than lowLimits allows; the file count alone
             // has to cause the refusal.
             for (int i = 0; i < 17; ++i)
                 many.emplace_back("a.app/f" + std::to_string(i));
             return many;
         }(),
         Writer::libarchiveZip, "archive refusée (plus de 16 entrées)", lowLimits},
    }),
    [](const testing::TestParamInfo<UnsafeCase>& p) { return std::string(p.param.name); });

// The counterpart of the refused links: these wind about but end inside a.app, so they must be
// kept. For `via`, ../../lib leads to usr/lib, the next ".." to usr, and lib/libx.so on to the
// real file. For `deep`, each `here` is a.app again.
TEST(Archive, SafeLinksInsideAreUnpacked) {
    QTemporaryDir dir;
    const QString zip = dir.filePath("u.zip");
    // ".." after a link climbs from where the link leads, as the kernel resolves it.
    ASSERT_TRUE(RemoteTest::writeArchive(zip,
                                         {{"a.app/usr/lib/libx.so.1"},
                                          {"a.app/usr/lib/libx.so", Entry::symlink, "libx.so.1"},
                                          {"a.app/lib", Entry::symlink, "usr/lib"},
                                          {"a.app/usr/bin/tool", Entry::symlink, "../lib/./libx.so.1"},
                                          {"a.app/usr/bin/via", Entry::symlink, "../../lib/../lib/libx.so"},
                                          {"a.app/here", Entry::symlink, "."},
                                          {"a.app/deep", Entry::symlink, "here/here/here/usr/../lib/libx.so"},
                                          {"a.app/usr/bin/empty", Entry::folder}},
                                         "zip"));
    // An empty result means success. The eight entries and their short contents stay within the
    // low limits, so links do not use them up.
    EXPECT_FALSE(unpackArchiveFile(zip, dir.filePath("x"), lowLimits));
    // Reading follows the links, so each path has to give the contents of the one real file.
    for (const char* path : {"x/a.app/lib/libx.so", "x/a.app/usr/bin/tool", "x/a.app/usr/bin/via", "x/a.app/deep"})
        EXPECT_EQ(RemoteTest::readFile(dir.filePath(path)), "content of a.app/usr/lib/libx.so.1") << path;
    // A folder with nothing in it exists only through its own entry, so it must be created from
    // that.
    EXPECT_TRUE(QFileInfo(dir.filePath("x/a.app/usr/bin/empty")).isDir());
}

// Packs a folder holding a plain executable and a set-user-ID one, unpacks it and looks at the
// modes: the right to execute has to survive, the set-ID bits must not.
TEST(Archive, KeepsModesButNotSetUserBits) {
    QTemporaryDir dir;
    const QString staging = dir.filePath("staging");
    RemoteTest::writeFile(staging + "/a.app/AppRun", "#!/bin/sh\n", true);
    RemoteTest::writeFile(staging + "/a.app/setuid", "x", true);
    QFile::setPermissions(staging + "/a.app/setuid", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Qt's permission flags have no set-user-ID bit, so chmod sets it. This has to happen before
    // the folder is zipped, or the archive would not carry the bit and the last check would prove
    // nothing.
    ASSERT_EQ(::chmod(QFile::encodeName(staging + "/a.app/setuid").constData(), 04755), 0);
    const QByteArray zip = RemoteTest::zipFolder(staging);
    ASSERT_FALSE(unpackArchive(zip, dir.filePath("x")));
    EXPECT_TRUE(QFileInfo(dir.filePath("x/a.app/AppRun")).isExecutable());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("x/a.app/setuid")).constData(), &st), 0);
    // Only the two set-ID bits are masked out and compared; the remaining permission bits are left
    // open here.
    EXPECT_EQ(st.st_mode & (S_ISUID | S_ISGID), 0u);
}

// Two failures with different messages: data that begins with a zip's signature but cannot be
// read, and data that does not begin like a zip, here no bytes at all. Neither may leave a
// destination folder.
TEST(Archive, UnreadableArchive) {
    QTemporaryDir dir;
    RemoteTest::writeFile(dir.filePath("u.zip"), "PK\3\4 this is not a zip");
    EXPECT_EQ(unpackArchiveFile(dir.filePath("u.zip"), dir.filePath("x")), "archive illisible");
    EXPECT_EQ(checkArchive(QByteArrayView()), "archive refusée (pas une archive zip)");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x")));
}

// The search enters ordinary folders but stops at anything named .app. The wanted identifier is
// therefore planted inside two such bundles, where it must not be found, before a real match is
// added further down.
TEST(Archive, FindAppSkipsOtherApplicationsWithoutLookingInside) {
    QTemporaryDir dir;
    const QString log = dir.filePath("log");
    const QString x = dir.filePath("x");
    RemoteTest::makeBundle(x + "/Other.app", "com.example.other", 1, log);
    RemoteTest::makeBundle(x + "/Other.app/Inner.app", "com.quor.glyphwick", 1, log);
    RemoteTest::makeBundle(x + "/NoInfo.app/Inner.app", "com.quor.glyphwick", 1, log);
    // Without its Info.json the outer bundle has no identifier to compare, yet it still must not
    // be entered.
    QFile::remove(x + "/NoInfo.app/Info.json");
    RemoteTest::writeFile(x + "/file.app", "not a folder");
    EXPECT_FALSE(findApp(x, "com.quor.glyphwick"));

    // Two plain folders deep, which shows that the search descends and that the refusals above
    // were due to the bundles around the matches.
    RemoteTest::makeBundle(x + "/deep/er/quorGlyphwick.app", "com.quor.glyphwick", 2, log);
    EXPECT_EQ(findApp(x, "com.quor.glyphwick"), QDir(x).absoluteFilePath("deep/er/quorGlyphwick.app"));
    EXPECT_EQ(findApp(x, "com.example.other"), QDir(x).absoluteFilePath("Other.app"));
    EXPECT_FALSE(findApp(dir.filePath("missing"), "com.quor.glyphwick"));
}

// Twenty bundles match equally, and the answer must not depend on the order the file system gives.
// The numbers are padded to two digits so that order by name is order by number; unpadded, r10
// would come before r2.
TEST(Archive, FindAppTakesTheFirstByNameWhateverTheFolderOrder) {
    QTemporaryDir dir;
    const QString x = dir.filePath("x");
    // Made in reverse; the file system lists them in an order of its own.
    for (int i = 19; i >= 0; --i)
        RemoteTest::makeBundle(x + QStringLiteral("/r%1/quorGlyphwick.app").arg(i, 2, 10, QLatin1Char('0')),
                               "com.quor.glyphwick", i, dir.filePath("log"));
    // Sorts before every r folder but has another identifier, so the search has to pass over it
    // and go on.
    RemoteTest::makeBundle(x + "/q.app", "com.example.other", 1, dir.filePath("log"));
    EXPECT_EQ(findApp(x, "com.quor.glyphwick"), QDir(x).absoluteFilePath("r00/quorGlyphwick.app"));
}

// A matching bundle lies outside the searched folder and is reachable only through links.
// Following either of them would return an application that is not in the folder.
TEST(Archive, FindAppIgnoresLinks) {
    QTemporaryDir dir;
    const QString x = dir.filePath("x");
    RemoteTest::makeBundle(dir.filePath("elsewhere/quorGlyphwick.app"), "com.quor.glyphwick", 1, dir.filePath("log"));
    QDir().mkpath(x);
    // Links are asserted, since without them the folder would be empty and the final check would
    // pass for the wrong reason. One points at the bundle itself, the other at the folder holding
    // it.
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere/quorGlyphwick.app"), x + "/quorGlyphwick.app"));
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), x + "/folder"));
    EXPECT_FALSE(findApp(x, "com.quor.glyphwick"));
}
