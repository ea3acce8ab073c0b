// Font folders in the scan model: their faces in the catalogue and its counts, the list kept in
// the settings across a restart, and what the dialog says of each folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>

#include "model/ScanModel.h"
#include "model_test_support.h"

namespace ModelTest {
namespace {

// Checks font folders through two routes. The first test takes one settings file through three
// models in turn: the first adds a folder, the second finds it again and removes it, the third
// must start with none. The second test works on a FontFolders alone and compares the summary and
// warning texts for a usable, an empty, a missing and a wrong kind of path. Folders are read in
// the background, so each test waits for the readings to end before it looks at faces or texts.
const QString dejavu = QStringLiteral(GLYPHWICK_DEJAVU_DIR);
const QString fixtures = QStringLiteral(GLYPHWICK_FIXTURES);

// QFile::copy refuses to overwrite, so a second copy of the same name into a folder fails the
// assertion. That assertion leaves just this helper; the calling test runs on.
void copyInto(const QString& file, const QString& folder) {
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::copy(file, folder + u'/' + QFileInfo(file).fileName())) << file.toStdString();
}

// The pointer leads into the caller's vector and holds while that vector is unchanged; null means
// that no face has exactly this PostScript name.
const MatchEngine::Face* findFace(const std::vector<MatchEngine::Face>& faces, const std::string& name) {
    const auto at = std::find_if(faces.begin(), faces.end(), [&](const auto& f) { return f.postScriptName == name; });
    return at == faces.end() ? nullptr : &*at;
}

// A folder with a face the tests' fonts lack and one they have: one more face in the catalogue,
// counted as in folders; the folder's file is the one shown; the list survives a restart; a
// removed folder takes its faces away and stays removed.
TEST(ModelFontFolders, FacesJoinTheCatalogueAndTheListIsRemembered) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("my fonts"));
    copyInto(dejavu + QStringLiteral("/DejaVuSansCondensed.ttf"), folder);
    copyInto(dejavu + QStringLiteral("/DejaVuSans.ttf"), folder);
    const QString settings = dir.filePath(QStringLiteral("settings.ini"));

    // Declared outside the blocks because the restarted model is measured against the count the
    // first model found.
    qsizetype installed = 0;
    {
        // The block ends this model's life before the next one opens the same settings file, which
        // is what makes it a restart.
        Glyphwick::ScanModel model;
        model.fontFolders().setSettingsFile(settings);
        model.ensureFaces();
        installed = model.faceCount();
        ASSERT_GT(installed, 0);
        EXPECT_EQ(model.folderFaceCount(), 0);

        // Attached after ensureFaces, so that the signal count covers the added folder alone.
        QSignalSpy counted(&model, &Glyphwick::ScanModel::faceCountChanged);
        ASSERT_TRUE(model.fontFolders().add(folder));
        EXPECT_FALSE(model.fontFolders().add(folder + u'/')); // the same folder
        ASSERT_TRUE(waitUntil([&] { return !model.fontFolders().reading(); }));
        EXPECT_EQ(counted.count(), 1);
        // The folder holds two files, but DejaVuSans is already installed: the catalogue grows by
        // one while the summary below still says 2 fonts.
        EXPECT_EQ(model.faceCount(), installed + 1);
        EXPECT_EQ(model.folderFaceCount(), 1);
        ASSERT_EQ(model.fontFolders().folders().size(), 1u);
        EXPECT_EQ(Glyphwick::folderSummary(model.fontFolders().folders()[0]), tr("2 polices", "2 fonts"));
        EXPECT_TRUE(Glyphwick::folderWarning(model.fontFolders().folders()[0]).isEmpty());

        const auto* condensed = findFace(model.faces(), "DejaVuSansCondensed");
        ASSERT_NE(condensed, nullptr);
        EXPECT_FALSE(condensed->installed);
        EXPECT_EQ(model.fontFileURL(*condensed),
                  QUrl::fromLocalFile(folder + QStringLiteral("/DejaVuSansCondensed.ttf")));
        const auto* regular = findFace(model.faces(), "DejaVuSans");
        ASSERT_NE(regular, nullptr);
        EXPECT_TRUE(regular->installed);
        EXPECT_FALSE(regular->file.starts_with(folder.toStdString()));
    }
    {
        Glyphwick::ScanModel restarted;
        restarted.fontFolders().setSettingsFile(settings);
        restarted.ensureFaces();
        ASSERT_EQ(restarted.fontFolders().folders().size(), 1u);
        // The path comes back as first given, without the trailing slash of the refused second
        // add.
        EXPECT_EQ(restarted.fontFolders().folders()[0].path, folder);
        ASSERT_TRUE(waitUntil([&] { return !restarted.fontFolders().reading(); }));
        EXPECT_EQ(restarted.faceCount(), installed + 1);
        restarted.fontFolders().remove(0);
        // Checked with no wait in between: removal must update the counts before it returns.
        EXPECT_EQ(restarted.faceCount(), installed);
        EXPECT_EQ(restarted.folderFaceCount(), 0);
    }
    // A third model is needed because the removal has to be read back from the settings, not from
    // the memory of the model that did it.
    Glyphwick::ScanModel again;
    again.fontFolders().setSettingsFile(settings);
    again.ensureFaces();
    EXPECT_TRUE(again.fontFolders().folders().empty());
}

// What the dialog says where the user chose each folder.
TEST(ModelFontFolders, WhatEachFolderSays) {
    QTemporaryDir dir;
    const QString mixed = dir.filePath(QStringLiteral("mixed"));
    copyInto(dejavu + QStringLiteral("/DejaVuSansCondensed.ttf"), mixed);
    // Two unusable files beside one good font give the first case its "1 font" and its "2 files"
    // warning.
    copyInto(fixtures + QStringLiteral("/fonts-bad/NotAFont.ttf"), mixed);
    copyInto(fixtures + QStringLiteral("/fonts-bad/DejaVuSans-cut.ttf"), mixed);
    const QString empty = dir.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    const QString file = dir.filePath(QStringLiteral("file.ttf"));
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(file).open(QIODevice::WriteOnly);

    const struct {
        QString folder;
        const char* summaryFr;
        const char* summaryEn;
        const char* warningFr;
        const char* warningEn;
    } cases[] = {
        {mixed, "1 police", "1 font", "2 fichiers ne sont pas des polices utilisables.", "2 files are not usable fonts."},
        {empty, "Aucune police dans ce dossier.", "No font in this folder.", "", ""},
        {dir.filePath(QStringLiteral("gone")), "Ce dossier n'existe pas.", "This folder does not exist.", "", ""},
        {file, "C'est un fichier, pas un dossier.", "This is a file, not a folder.", "", ""},
    };
    Glyphwick::FontFolders folders({}, dir.filePath(QStringLiteral("cache")));
    // A default Folder stands for one whose reading has not finished.
    EXPECT_EQ(Glyphwick::folderSummary(Glyphwick::FontFolders::Folder{}), tr("Lecture…", "Reading…"));
    for (const auto& c : cases)
        folders.add(c.folder);
    folders.waitForReadings();
    // Paths that are missing or are no folder still get an entry, in the order added, so index i
    // below matches case i.
    ASSERT_EQ(folders.folders().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(Glyphwick::folderSummary(folders.folders()[i]), tr(c.summaryFr, c.summaryEn));
        // For the cases with two empty strings this requires an empty warning.
        EXPECT_EQ(Glyphwick::folderWarning(folders.folders()[i]), tr(c.warningFr, c.warningEn));
    }
}

} // namespace
} // namespace ModelTest
