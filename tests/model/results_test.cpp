// Actions on results: the filter over the model's results, copying a name, and showing or
// opening a face's font file.
#include <QClipboard>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>

#include "fake_engine.h"

using namespace ModelTest;
using Glyphwick::ScanModel;

namespace {

// Stands in for the desktop's file manager on the tests' private session bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One entry for each ShowItems call, holding that call's whole URI list: shown[0][0] is the
    // first URI of the first call. startupIds grows in step, so equal indexes belong to the same
    // call.
    QList<QStringList> shown;
    QStringList startupIds;
public Q_SLOTS:
    // The slot's name and its two parameters form the D-Bus method that callers address, so
    // renaming it or changing a type breaks the match. It runs when the event loop delivers the
    // call.
    void ShowItems(const QStringList& uris, const QString& startupId) {
        shown.append(uris);
        startupIds.append(startupId);
    }
};

// Catches what would be handed to the default application.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    // The handler is process-wide for the "file" scheme and is found by the slot name "open", as a
    // string: a renamed slot would still compile but catch nothing.
    UrlCatcher() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("file"); }
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

class ModelResults : public FakeEngineTest {
protected:
    void SetUp() override {
        FakeEngineTest::SetUp();
        giveLines({{"Bonjour", true}});
        // Scores fall from 0.9 to 0.6, so the index of a result is its rank. The fourth face has
        // an empty full name, which makes its display name come from family and style: "Avenir
        // Heavy".
        scanTo({result(face("HelveticaNeue", "Helvetica Neue"), 0.9), result(face("Arial", "Arial"), 0.8),
                result(face("Helvetica", "Helvetica"), 0.7), result(face("Avenir-Heavy", "", "Avenir", "Heavy"), 0.6)});
        // A fatal failure in SetUp skips the test body, so tests may index results()[3] without
        // checking the size again.
        ASSERT_EQ(model->results().size(), 4u);
    }

    // Asks the model afresh on every call, so the names reflect the filter set last, in the order
    // the model gives.
    std::vector<std::string> shownNames() {
        std::vector<std::string> names;
        for (const auto& r : model->filteredResults())
            names.push_back(r.face.postScriptName);
        return names;
    }

    // A font file of the face (its content does not matter here).
    MatchEngine::Face faceWithFile(const QString& name = "Face.ttf") {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write("font");
        file.close();
        auto f = face("Face-Regular", "Face");
        // The face keeps its path as a byte string, so the name goes through Qt's file name
        // encoding.
        f.file = QFile::encodeName(file.fileName()).toStdString();
        return f;
    }
};

TEST_F(ModelResults, FilterNarrowsInRankedOrderWithoutChangingResults) {
    // The spies start after SetUp has scanned, so signals from that scan are not counted.
    QSignalSpy resultsSpy(model.get(), &ScanModel::resultsChanged);
    QSignalSpy overlaysSpy(model.get(), &ScanModel::overlaysChanged);
    // Outer spaces and letter case do not count, and a match may sit inside a word: "ica" finds
    // the end of "Helvetica".
    const struct {
        QString filter;
        std::vector<std::string> shown;
    } cases[] = {
        {"", {"HelveticaNeue", "Arial", "Helvetica", "Avenir-Heavy"}},
        {"   ", {"HelveticaNeue", "Arial", "Helvetica", "Avenir-Heavy"}},
        {"  HELV ", {"HelveticaNeue", "Helvetica"}},
        {"ica", {"HelveticaNeue", "Helvetica"}},
        {"avenir heavy", {"Avenir-Heavy"}}, // family + space + style when the full name is empty
        {"zzz", {}},
        {"", {"HelveticaNeue", "Arial", "Helvetica", "Avenir-Heavy"}}, // cleared: all again
    };
    for (const auto& c : cases) {
        // One model serves all cases in turn, so each filter replaces the previous one.
        model->setFilter(c.filter);
        EXPECT_EQ(shownNames(), c.shown) << c.filter.toStdString();
    }
    EXPECT_EQ(model->results().size(), 4u);
    EXPECT_EQ(resultsSpy.count() + overlaysSpy.count(), 0);
}

TEST_F(ModelResults, CopyPutsTheDisplayNameOnTheClipboard) {
    model->setFilter("av");
    // Index 3 refers to the unfiltered results; under the filter "av" the same face would be the
    // only one shown, at index 0.
    model->copyFontName(model->results()[3].face);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Avenir Heavy");
    EXPECT_EQ(model->statusText(), tr("Copié : Avenir Heavy", "Copied: Avenir Heavy"));
    EXPECT_EQ(model->results().size(), 4u);
    EXPECT_EQ(model->filter(), "av");
}

TEST_F(ModelResults, FontFileUrlOnlyForAnExistingFile) {
    const auto withFile = faceWithFile();
    const auto url = model->fontFileURL(withFile);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toLocalFile(), dir.filePath("Face.ttf"));
    // Same face with another path: a recorded path gives no URL unless the file is there.
    auto gone = withFile;
    gone.file = "/nonexistent/Gone.ttf";
    EXPECT_FALSE(model->fontFileURL(gone));
    // No file recorded and no installed face of that name.
    EXPECT_FALSE(model->fontFileURL(face("NoSuchFace-Regular")));
}

TEST_F(ModelResults, OpenHandsTheFileToItsApplication) {
    UrlCatcher catcher;
    model->openFontFile(faceWithFile());
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl::fromLocalFile(dir.filePath("Face.ttf")));
    model->openFontFile(face("NoSuchFace-Regular"));
    EXPECT_EQ(catcher.opened.size(), 1);
}

TEST_F(ModelResults, RevealAsksTheFileManagerToShowTheFile) {
    ASSERT_TRUE(privateBusRunning) << "dbus-daemon is needed for this test";
    // The file manager answers on a connection of its own, as another process would.
    QDBusConnection fileManagerBus =
        QDBusConnection::connectToBus(QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS")), "file-manager");
    ASSERT_TRUE(fileManagerBus.isConnected());
    FakeFileManager fileManager;
    // The object is registered before the service name, so whoever sees the name can already reach
    // the object.
    ASSERT_TRUE(fileManagerBus.registerObject("/org/freedesktop/FileManager1", &fileManager,
                                              QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(fileManagerBus.registerService("org.freedesktop.FileManager1"));
    UrlCatcher catcher;
    model->revealFontFile(faceWithFile("Shown File.ttf"));
    // The fake lives in this process, so events must keep running while waiting or its slot would
    // never be called.
    ASSERT_TRUE(waitUntil([&] { return !fileManager.shown.isEmpty(); }, 30));
    // A proper URI: the space is escaped.
    EXPECT_EQ(fileManager.shown[0],
              QStringList{QUrl::fromLocalFile(dir.filePath("Shown File.ttf")).toString(QUrl::FullyEncoded)});
    EXPECT_TRUE(fileManager.shown[0][0].endsWith("/Shown%20File.ttf"));
    EXPECT_EQ(fileManager.startupIds[0], "");
    // Lets a late fallback arrive before the check that no folder was opened.
    drainEvents();
    EXPECT_TRUE(catcher.opened.isEmpty()); // the file manager answered: no folder is opened
    // Frees the name on the shared bus, so the test without a file manager does not find this one.
    fileManagerBus.unregisterService("org.freedesktop.FileManager1");
    QDBusConnection::disconnectFromBus("file-manager");
}

TEST_F(ModelResults, RevealWithoutAFileManagerOpensTheFolder) {
    ASSERT_TRUE(privateBusRunning) << "dbus-daemon is needed for this test";
    UrlCatcher catcher;
    model->revealFontFile(faceWithFile());
    // The folder is opened only once the request has found no file manager, so the test waits
    // instead of checking at once.
    ASSERT_TRUE(waitUntil([&] { return !catcher.opened.isEmpty(); }, 30));
    EXPECT_EQ(catcher.opened[0], QUrl::fromLocalFile(dir.path()));
}

TEST_F(ModelResults, RevealWithoutAFileDoesNothing) {
    UrlCatcher catcher;
    const QString before = model->statusText();
    model->revealFontFile(face("NoSuchFace-Regular"));
    // Pending events run first, so a delayed opening or status change would be noticed.
    drainEvents();
    EXPECT_TRUE(catcher.opened.isEmpty());
    EXPECT_EQ(model->statusText(), before);
}

} // namespace

#include "results_test.moc"
