#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/catalogue.h"
#include "engine/font_folders.h"
#include "engine/render.h"
#include "engine/score.h"

// The catalogue reads the test fonts of tests/fonts.conf.in (CTest sets FONTCONFIG_FILE).
[[maybe_unused]] static const int useTestFonts = setenv("FONTCONFIG_FILE", GLYPHWICK_FONTCONFIG_FILE, 0);

namespace {

namespace fs = std::filesystem;
using MatchEngine::Face;
using MatchEngine::FolderProblem;
using MatchEngine::FolderScan;
using MatchEngine::ListedFace;

const fs::path dejavu = GLYPHWICK_DEJAVU_DIR;
const fs::path fixtures = GLYPHWICK_FIXTURES;

// A fresh folder under the system's temporary folder, removed with the object.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "glyphwick-folders-XXXXXX").string();
        path = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

void copyInto(const fs::path& file, const fs::path& folder, const std::string& name = {}) {
    fs::create_directories(folder);
    fs::copy_file(file, folder / (name.empty() ? file.filename().string() : name));
}

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

std::vector<std::string> names(const std::vector<ListedFace>& faces) {
    std::vector<std::string> out;
    for (const auto& c : faces)
        out.push_back(c.face.postScriptName);
    return out;
}

const ListedFace* find(const std::vector<ListedFace>& faces, const std::string& name) {
    const auto at = std::find_if(faces.begin(), faces.end(), [&](const ListedFace& c) { return c.face.postScriptName == name; });
    return at == faces.end() ? nullptr : &*at;
}

// Every field the catalogue uses, so that a face read from a cache equals the one read from its file.
void expectSameFaces(const std::vector<ListedFace>& a, const std::vector<ListedFace>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].face, b[i].face) << i;
        EXPECT_EQ(a[i].face.file, b[i].face.file) << i;
        EXPECT_EQ(a[i].face.index, b[i].face.index) << i;
        EXPECT_EQ(a[i].face.installed, b[i].face.installed) << i;
        EXPECT_EQ(a[i].weight, b[i].weight) << i;
        EXPECT_EQ(a[i].width, b[i].width) << i;
        EXPECT_EQ(a[i].slant, b[i].slant) << i;
        EXPECT_EQ(a[i].formatRank, b[i].formatRank) << i;
    }
}

// A folder's faces are named as fontconfig names the same files installed: the fixture fonts read
// from a folder give the same four names the tests' catalogue lists for them.
TEST(FontFolders, FacesAreNamedAsInstalledOnes) {
    TempDir dir;
    for (const auto& entry : fs::directory_iterator(fixtures / "fonts-extra"))
        copyInto(entry.path(), dir.path / "extra");
    const FolderScan scan = MatchEngine::scanFontFolder(dir.path.string(), {});
    EXPECT_EQ(scan.problem, FolderProblem::none);
    EXPECT_EQ(scan.unusableFiles, 0);
    const auto installed = MatchEngine::installedFaces();
    ASSERT_FALSE(scan.faces.empty());
    for (const ListedFace& c : scan.faces) {
        EXPECT_FALSE(c.face.installed);
        EXPECT_EQ(fs::path(c.face.file).parent_path(), dir.path / "extra");
        const auto same = std::find(installed.begin(), installed.end(), c.face);
        ASSERT_NE(same, installed.end()) << c.face.postScriptName;
        EXPECT_EQ(fs::path(same->file).filename(), fs::path(c.face.file).filename());
        EXPECT_EQ(same->index, c.face.index);
    }
    // Named instances of the variable font under their own names.
    EXPECT_NE(find(scan.faces, "GlyphwickVariable-Thin"), nullptr);
}

// Faces not installed join the installed ones in the catalogue's order; a face both installed and
// in a folder is listed once, as the installed one; and a scan finds a folder's face.
TEST(FontFolders, CatalogueComparesFolderFacesBesideInstalledOnes) {
    TempDir dir;
    copyInto(dejavu / "DejaVuSansCondensed.ttf", dir.path);       // not among the tests' fonts
    copyInto(dejavu / "DejaVuSerifCondensed-Bold.ttf", dir.path); // nor this one
    copyInto(dejavu / "DejaVuSans.ttf", dir.path);                // installed too
    const FolderScan scan = MatchEngine::scanFontFolder(dir.path.string(), {});
    ASSERT_EQ(scan.faces.size(), 3u);

    const auto installedList = MatchEngine::listInstalledFaces();
    const auto installed = MatchEngine::installedFaces();
    const auto faces = MatchEngine::catalogueOf({installedList, scan.faces});
    ASSERT_EQ(faces.size(), installed.size() + 2);
    const auto at = [&](const std::string& name) {
        return std::find_if(faces.begin(), faces.end(), [&](const Face& f) { return f.postScriptName == name; });
    };
    ASSERT_NE(at("DejaVuSans"), faces.end());
    EXPECT_TRUE(at("DejaVuSans")->installed);
    EXPECT_EQ(fs::path(at("DejaVuSans")->file).parent_path(), dejavu);
    ASSERT_NE(at("DejaVuSansCondensed"), faces.end());
    EXPECT_FALSE(at("DejaVuSansCondensed")->installed);
    // The installed faces keep their order among themselves.
    std::vector<Face> installedOnly;
    std::copy_if(faces.begin(), faces.end(), std::back_inserter(installedOnly), [](const Face& f) { return f.installed; });
    EXPECT_EQ(installedOnly, installed);

    // Drawn in the folder's face, the line ranks that face among the first.
    const auto font = MatchEngine::Font::create("DejaVuSansCondensed", 120);
    ASSERT_TRUE(font);
    MatchEngine::RefLine line;
    line.text = "Condensed";
    line.mask = *MatchEngine::renderTextMask(line.text, *font, 0, 120);
    line.box = {0, 0, double(line.mask.w), double(line.mask.h)};
    const auto ranked = MatchEngine::rank({line}, faces);
    ASSERT_FALSE(ranked.empty());
    // The overlap alone cannot tell it from DejaVu Sans, its wider sibling: both come first.
    const auto found = std::find_if(ranked.begin(), ranked.end(),
                                    [](const auto& r) { return r.face.postScriptName == "DejaVuSansCondensed"; });
    ASSERT_NE(found, ranked.end());
    EXPECT_LT(found - ranked.begin(), 2);
    EXPECT_GT(found->score, 0.9);
    EXPECT_FALSE(found->face.installed);
    // Created by its name too (the catalogue's name map knows the folder's faces).
    EXPECT_TRUE(MatchEngine::Font::create("DejaVuSerifCondensed-Bold", 20));
    MatchEngine::installedFaces(); // the map of the installed faces alone again
}

// Folders that are wrong as a whole give no faces and say why; wrong things inside a folder are
// counted and the good faces kept; nothing loops or runs away.
TEST(FontFolders, BadFoldersAndBadFiles) {
    TempDir dir;
    const fs::path good = dir.path / "good";
    copyInto(dejavu / "DejaVuSansCondensed.ttf", good);
    for (const char* bad : {"DejaVuSans-cut.ttf", "NotAFont.ttf", "Bitmap.bdf"})
        copyInto(fixtures / "fonts-bad" / bad, good / "bad");
    writeText(good / "readme.txt", "not a font");
    // Links that lead back up the tree, to the folder itself, and nowhere.
    fs::create_directory_symlink("..", good / "bad" / "up");
    fs::create_directory_symlink(good, good / "self");
    fs::create_symlink(dir.path / "nothing-here.ttf", good / "dangling.ttf");
    // A link to a font already read is read once.
    fs::create_symlink(good / "DejaVuSansCondensed.ttf", good / "bad" / "again.ttf");

    const FolderScan scan = MatchEngine::scanFontFolder(good.string(), {});
    EXPECT_EQ(scan.problem, FolderProblem::none);
    EXPECT_EQ(names(scan.faces), std::vector<std::string>{"DejaVuSansCondensed"});
    EXPECT_EQ(scan.fontFiles, 3);     // the condensed face, the cut one, the text named .ttf
    EXPECT_EQ(scan.unusableFiles, 2);
    EXPECT_EQ(scan.unreadableEntries, 1); // the dangling link
    EXPECT_FALSE(scan.truncated);

    fs::create_symlink(dir.path / "loop", dir.path / "loop");
    writeText(dir.path / "file.ttf", "x");
    const struct {
        fs::path folder;
        FolderProblem problem;
    } cases[] = {
        {dir.path / "missing", FolderProblem::missing},
        {dir.path / "file.ttf" / "below", FolderProblem::missing},
        {dir.path / "file.ttf", FolderProblem::notAFolder},
        {dir.path / "loop", FolderProblem::unreadable},
        {fs::path(), FolderProblem::missing},
    };
    for (const auto& c : cases) {
        const FolderScan bad = MatchEngine::scanFontFolder(c.folder.string(), {});
        EXPECT_EQ(bad.problem, c.problem) << c.folder;
        EXPECT_TRUE(bad.faces.empty());
    }
}

// Twenty thousand files, a few of them fonts: read whole, and cut short at a smaller limit.
TEST(FontFolders, ManyFilesAndTheEntryLimit) {
    TempDir dir;
    for (int i = 0; i < 20000; ++i)
        writeText(dir.path / ("note" + std::to_string(i) + ".txt"), {});
    copyInto(dejavu / "DejaVuSansCondensed.ttf", dir.path / "zz");
    const FolderScan all = MatchEngine::scanFontFolder(dir.path.string(), {});
    EXPECT_EQ(names(all.faces), std::vector<std::string>{"DejaVuSansCondensed"});
    EXPECT_FALSE(all.truncated);
    const FolderScan cut = MatchEngine::scanFontFolder(dir.path.string(), {}, {}, 1000);
    EXPECT_TRUE(cut.truncated);
    EXPECT_TRUE(cut.faces.empty());
    int asked = 0;
    const FolderScan stopped = MatchEngine::scanFontFolder(dir.path.string(), {}, [&] { return ++asked > 3; });
    EXPECT_TRUE(stopped.cancelled);
}

// The cache gives exactly what reading the files gives; a changed file is read again, a damaged
// cache is read around.
TEST(FontFolders, CacheGivesWhatTheFilesGive) {
    TempDir dir;
    const fs::path fonts = dir.path / "fonts";
    const std::string cache = (dir.path / "cache").string();
    for (const char* name : {"DejaVuSansCondensed.ttf", "DejaVuSerifCondensed-Bold.ttf"})
        copyInto(dejavu / name, fonts);
    copyInto(fixtures / "fonts-extra" / "GlyphwickVariable.ttf", fonts);
    copyInto(fixtures / "fonts-bad" / "NotAFont.ttf", fonts);

    const FolderScan plain = MatchEngine::scanFontFolder(fonts.string(), {});
    const FolderScan first = MatchEngine::scanFontFolder(fonts.string(), cache);
    expectSameFaces(first.faces, plain.faces);
    ASSERT_EQ(std::distance(fs::directory_iterator(cache), fs::directory_iterator()), 1);
    const FolderScan second = MatchEngine::scanFontFolder(fonts.string(), cache);
    expectSameFaces(second.faces, plain.faces);
    EXPECT_EQ(second.unusableFiles, 1);

    // The same name, another font and another modification time: read again.
    fs::remove(fonts / "DejaVuSansCondensed.ttf");
    fs::copy_file(dejavu / "DejaVuSans-Oblique.ttf", fonts / "DejaVuSansCondensed.ttf");
    const auto later = fs::last_write_time(fonts / "DejaVuSerifCondensed-Bold.ttf") + std::chrono::seconds(5);
    fs::last_write_time(fonts / "DejaVuSansCondensed.ttf", later);
    const FolderScan changed = MatchEngine::scanFontFolder(fonts.string(), cache);
    EXPECT_NE(find(changed.faces, "DejaVuSans-Oblique"), nullptr);
    EXPECT_EQ(find(changed.faces, "DejaVuSansCondensed"), nullptr);

    // A damaged cache file is ignored.
    for (const auto& entry : fs::directory_iterator(cache)) {
        std::string text;
        std::getline(std::ifstream(entry.path()), text, '\0');
        writeText(entry.path(), text.substr(0, text.size() / 2) + "\tP\tbroken\n");
    }
    const FolderScan repaired = MatchEngine::scanFontFolder(fonts.string(), cache);
    expectSameFaces(repaired.faces, changed.faces);
}

// Folders read on several threads while the catalogue is built on another: each reading gives
// what a reading alone gives (ThreadSanitizer watches fontconfig's and FreeType's use).
TEST(FontFolders, ReadingFromThreadsBesideCatalogueBuilds) {
    TempDir dir;
    for (const auto& entry : fs::directory_iterator(fixtures / "fonts-extra"))
        copyInto(entry.path(), dir.path);
    const FolderScan alone = MatchEngine::scanFontFolder(dir.path.string(), {});
    std::vector<FolderScan> scans(3);
    std::vector<std::thread> threads;
    for (auto& scan : scans)
        threads.emplace_back([&scan, &dir] { scan = MatchEngine::scanFontFolder(dir.path.string(), {}); });
    threads.emplace_back([] { MatchEngine::installedFaces(); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& scan : scans)
        expectSameFaces(scan.faces, alone.faces);
}

TEST(FontFolders, FontFileNames) {
    for (const char* name : {"a.ttf", "A.OTF", "b.ttc", "c.woff", "c.woff2", "d.pfb", "e.otc"})
        EXPECT_TRUE(MatchEngine::hasFontFileName(name)) << name;
    for (const char* name : {"ttf", ".ttf", "a.txt", "a.ttf.bak", "fonts.dir"})
        EXPECT_FALSE(MatchEngine::hasFontFileName(name)) << name;
}

} // namespace
