// The real window (offscreen, software renderer) over a model whose scans run on a fake engine:
// the centre pane and step for each state, the Scan command and the shortcuts, drops with their
// highlight, the files the shell hands over, the components' states, and the texts in the
// Linux wordings in both languages.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "QuorKit/AppShell.h"
#include "QuorKit/Language.h"
#include "QuorKit/MenuCommands.h"
#include "app/Startup.h"
#include "fake_engine.h"
#include "ui/ContentState.h"
#include "ui/Setup.h"
#include "window_fixture.h"

namespace {

using namespace ModelTest;
using namespace WindowTest;
using Glyphwick::Ui::ContentState;

TEST_F(Window, NewWindowWelcomesWithTheFaceCountInTheLinuxWordings) {
    // The expected wordings are chosen at run time, so one run checks the language the process
    // prefers, and the other needs a run under another setting.
    const bool french = QuorKit::prefersFrench();
    EXPECT_EQ(window->title(), "quorGlyphwick");
    EXPECT_EQ(centre(), "welcomeView");
    EXPECT_EQ(view->currentStep(), 1);
    EXPECT_EQ(find("stepBar")->property("step").toInt(), 1);
    EXPECT_TRUE(visible("howItWorks"));
    EXPECT_FALSE(visible("linesPanel"));
    EXPECT_FALSE(find("scanButton")->isEnabled());
    // Opening the window asks the engine for the installed fonts once. The two fonts it reports
    // are the 2 in the texts below.
    EXPECT_EQ(fake->installedCalls, 1);
    EXPECT_EQ(text("faceCountText"), french ? QStringLiteral("Sur cet ordinateur · 2 polices")
                                            : QStringLiteral("On this computer · 2 fonts"));
    EXPECT_EQ(find("scanButton")->property("tip").toString(),
              french ? QStringLiteral("Comparer l'image aux 2 polices de cet ordinateur (Ctrl+Entrée)")
                     : QStringLiteral("Compare the picture with the 2 fonts of this computer (Ctrl+Enter)"));
    EXPECT_EQ(find("openButton")->property("tip").toString(),
              french ? QStringLiteral("Ouvrir une image (Ctrl+O)") : QStringLiteral("Open a picture (Ctrl+O)"));
    EXPECT_EQ(find("pasteButton")->property("tip").toString(),
              french ? QStringLiteral("Coller une image ou une capture (Maj+Ctrl+V)")
                     : QStringLiteral("Paste a picture or a screenshot (Shift+Ctrl+V)"));
    // The badge spells the key in the interface's language too, so it has to agree with the
    // shortcut named in the tip above.
    EXPECT_EQ(find("scanButton")->property("badge").toString(),
              french ? QStringLiteral("Ctrl+Entrée") : QStringLiteral("Ctrl+Enter"));
    EXPECT_EQ(text("formatsLine"),
              french ? QStringLiteral("PNG · JPG · HEIC · PDF   ·   2 polices sur cet ordinateur   ·   tes images ne "
                                      "quittent jamais ton ordinateur")
                     : QStringLiteral("PNG · JPG · HEIC · PDF   ·   2 fonts on this computer   ·   your pictures never "
                                      "leave your computer"));
    EXPECT_EQ(text("statusText"), french ? QStringLiteral("Dépose une image, colle-la (Maj+Ctrl+V) ou ouvre un fichier.")
                                         : QStringLiteral("Drop a picture, paste it (Shift+Ctrl+V) or open a file."));
}

TEST_F(Window, CentrePaneAndStepFollowTheModel) {
    // loadPicture returns only once the read and the extraction are published, so the pane and the
    // step can be checked without a further wait.
    loadPicture();
    EXPECT_EQ(centre(), "previewPane");
    EXPECT_EQ(find("stepBar")->property("step").toInt(), 2);
    EXPECT_TRUE(visible("linesPanel"));
    EXPECT_FALSE(visible("howItWorks"));
    EXPECT_TRUE(find("scanButton")->isEnabled());

    // A scan held by the engine: progress view, step 3, Stop instead of Scan.
    Gate gate;
    // The ranking runs on a worker: it reports 1 of 2 and then blocks on the gate, which holds the
    // window in the middle of a scan for as long as the checks need. The gate is captured by
    // reference, so the worker must be done with it before this test returns.
    fake->setRank([&gate](int, auto&, auto&, auto& onProgress, auto&) {
        onProgress(1, 2);
        gate.wait();
        return std::vector<MatchResult>{};
    });
    // The fixture turns recognition off on load, so the line's text is given by hand before the
    // scan starts.
    model->setLineText(0, QStringLiteral("Hotel"));
    model->startScan();
    // Progress comes from the worker and is published later, so it is waited for. Checking
    // straight after startScan could still find 0.
    ASSERT_TRUE(waitUntil([&] { return model->progress() > 0; }));
    drainEvents();
    EXPECT_EQ(centre(), "scanProgressView");
    EXPECT_EQ(find("stepBar")->property("step").toInt(), 3);
    EXPECT_TRUE(visible("stopButton"));
    EXPECT_FALSE(visible("scanButton"));
    EXPECT_EQ(text("percentageLine"), QuorKit::prefersFrench() ? QStringLiteral("50 %   ·   2 polices")
                                                               : QStringLiteral("50 %   ·   2 fonts"));
    // Progress of 1 out of 2 is 0.5, and 160 is that half of a bar 320 wide.
    EXPECT_DOUBLE_EQ(find("progressFill")->width(), 160);

    // Stop: back to the preview and step 2, even before the worker ends.
    click(find("progressStopButton"));
    EXPECT_FALSE(model->scanning());
    EXPECT_EQ(centre(), "previewPane");
    EXPECT_EQ(find("stepBar")->property("step").toInt(), 2);
    // The worker is still blocked although the scan counts as stopped. Opening the gate and
    // waiting for the pool ends it while the gate exists and before the next scan begins; waiting
    // with the gate closed would hang.
    gate.open();
    QThreadPool::globalInstance()->waitForDone();
    drainEvents();

    scanTo(ModelTest::results(3));
    drainEvents();
    EXPECT_EQ(centre(), "resultsPanel");
    EXPECT_EQ(find("stepBar")->property("step").toInt(), 3);
    // A filter that matches nothing keeps the results panel.
    model->setFilter(QStringLiteral("no such font"));
    drainEvents();
    EXPECT_EQ(centre(), "resultsPanel");
    // The rows shown drop to 0 while the model still holds its three results. The pane follows the
    // results held, not the rows left by the filter, or typing in the filter could throw the user
    // back to the preview.
    EXPECT_EQ(view->results()->count(), 0);
}

TEST_F(Window, ShortcutsActOnlyWhenAllowed) {
    // No line: Ctrl+Return does nothing; Escape while not scanning does nothing.
    QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Escape);
    drainEvents();
    // The events are drained first, so a scan that a key press had merely queued would have had
    // its chance to show in the count.
    EXPECT_EQ(fake->rankCalls, 0);
    EXPECT_FALSE(model->scanning());

    // Shift+Ctrl+V pastes: text alone is nothing usable.
    QGuiApplication::clipboard()->setText(QStringLiteral("just words"));
    // The refusal is decided within the key press itself, so the status is read right after it,
    // without a wait.
    QTest::keyClick(window, Qt::Key_V, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(model->statusText(), QuorKit::prefersFrench() ? QStringLiteral("Rien d'exploitable dans le presse-papiers.")
                                                            : QStringLiteral("Nothing usable on the clipboard."));

    // Ctrl+O opens the file chooser.
    QObject* dialog = window->findChild<QObject*>(QStringLiteral("openDialog"));
    // The dialog is looked up as a plain QObject of the window: find() walks the tree of visual
    // items, and a file dialog is not one of them.
    ASSERT_TRUE(dialog);
    QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->property("visible").toBool(); }));
    // Closes the chooser through its own reject method, so that it does not stay open over the key
    // presses that follow.
    QMetaObject::invokeMethod(dialog, "reject");
    drainEvents();

    loadPicture();
    model->setLineText(0, QStringLiteral("Hotel"));
    Gate gate;
    // This ranking reports no progress and returns nothing; its one purpose is to keep the scan
    // running until the gate opens.
    fake->setRank([&gate](int, auto&, auto&, auto&, auto&) {
        gate.wait();
        return std::vector<MatchResult>{};
    });
    QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(model->scanning());
    // scanning() turns true at once, but the engine is called later on a worker. Without this wait
    // Escape could come first, the engine might not be called at all, and the final count of 1
    // would fail.
    ASSERT_TRUE(waitUntil([&] { return fake->rankCalls == 1; }));
    // While scanning, Ctrl+Enter starts nothing more; Escape stops.
    QTest::keyClick(window, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(model->scanning());
    EXPECT_EQ(model->statusText(),
              QuorKit::prefersFrench() ? QStringLiteral("Balayage annulé.") : QStringLiteral("Scan cancelled."));
    gate.open();
    QThreadPool::globalInstance()->waitForDone();
    drainEvents();
    // Counted after the worker has ended and the events are drained, so a second scan wrongly
    // started by the keypad's Enter would show here as 2.
    EXPECT_EQ(fake->rankCalls, 1);
}

TEST_F(Window, DropsReachTheModelWithTheHighlightWhileOver) {
    QQuickItem* border = find("pictureBoxBorder");
    ASSERT_TRUE(border);
    QMimeData words;
    words.setText(QStringLiteral("hello"));
    // Plain text is refused as it enters, so the highlight stays off. The drop is sent all the
    // same, to check that it is refused on its own account.
    sendDrag(QEvent::DragEnter, &words);
    EXPECT_FALSE(view->dropTargeted());
    sendDrag(QEvent::Drop, &words);
    EXPECT_FALSE(lastDropAccepted);

    QMimeData file;
    // The file really exists, since the accepted drop further down reads it.
    file.setUrls({QUrl::fromLocalFile(writePicture(QStringLiteral("sign.png")))});
    sendDrag(QEvent::DragEnter, &file);
    EXPECT_TRUE(view->dropTargeted());
    EXPECT_TRUE(visible("dropHighlight"));
    EXPECT_EQ(colour(border->property("strokeColor")), accent);
    EXPECT_GT(border->property("dash").toDouble(), 0); // dashed while empty
    sendDrag(QEvent::DragLeave, nullptr);
    EXPECT_FALSE(view->dropTargeted());
    EXPECT_FALSE(visible("dropHighlight"));
    // Leaving must restore both signs of the drag: the overlay disappears and the border returns
    // from the accent to the hairline colour.
    EXPECT_EQ(colour(border->property("strokeColor")), hairline);

    sendDrag(QEvent::DragEnter, &file);
    sendDrag(QEvent::Drop, &file);
    EXPECT_TRUE(lastDropAccepted);
    // A drop ends the drag without a DragLeave event, so the drop itself has to clear the
    // highlight. Otherwise it would stay on after the file is taken.
    EXPECT_FALSE(view->dropTargeted());
    ASSERT_TRUE(waitUntil([&] { return model->hasPicture(); }));
    EXPECT_TRUE(model->statusText().contains(QStringLiteral("sign.png")));
    drainEvents();
    EXPECT_EQ(centre(), "previewPane");
    sendDrag(QEvent::DragEnter, &file);
    EXPECT_EQ(border->property("dash").toDouble(), 0); // solid once a picture is shown
    sendDrag(QEvent::DragLeave, nullptr);

    // Picture data, not a file.
    QMimeData data;
    // White letters on black, the reverse of the other pictures, so that the load also has to set
    // lightOnDark, checked at the end.
    data.setImageData(textPicture({QStringLiteral("Dropped")}, Qt::white, Qt::black));
    sendDrag(QEvent::DragEnter, &data);
    EXPECT_TRUE(view->dropTargeted());
    // A picture is already loaded, so hasPicture() cannot tell when the new one arrives. The old
    // image is kept and compared by its pixels; the copy is cheap because QImage shares its data.
    const QImage before = model->sourceImage();
    sendDrag(QEvent::Drop, &data);
    EXPECT_TRUE(lastDropAccepted);
    ASSERT_TRUE(waitUntil([&] { return model->sourceImage() != before; }));
    EXPECT_TRUE(model->options().lightOnDark);
}

TEST_F(Window, BadDropsLeaveTheWindowUsable) {
    QMimeData folder;
    // A folder has a file URL like any other, so the drag carries an acceptable type. That it is
    // no picture comes out only on reading, and the status line then names it.
    folder.setUrls({QUrl::fromLocalFile(dir.path())});
    sendDrag(QEvent::DragEnter, &folder);
    sendDrag(QEvent::Drop, &folder);
    ASSERT_TRUE(waitUntil([&] { return model->statusText().contains(QDir(dir.path()).dirName()); }));
    EXPECT_FALSE(model->hasPicture());

    // The suffix promises a PNG but the content is text, so the failure comes from decoding and
    // not from the choice of file.
    QFile notPicture(dir.filePath(QStringLiteral("notes.png")));
    ASSERT_TRUE(notPicture.open(QIODevice::WriteOnly));
    notPicture.write("not a picture at all");
    notPicture.close();
    QMimeData bad;
    bad.setUrls({QUrl::fromLocalFile(notPicture.fileName())});
    sendDrag(QEvent::DragEnter, &bad);
    sendDrag(QEvent::Drop, &bad);
    ASSERT_TRUE(waitUntil([&] { return model->statusText().contains(QStringLiteral("notes.png")); }));
    EXPECT_FALSE(view->dropTargeted());
    // Neither failure may leave a trace in the layout: with no picture loaded, the centre stays on
    // the welcome view.
    EXPECT_EQ(centre(), "welcomeView");

    // Still usable: a good file loads.
    QuorKit::AppShell::instance().routeOpenedFile(QUrl::fromLocalFile(writePicture(QStringLiteral("good.png"))));
    settle();
    EXPECT_TRUE(model->hasPicture());
}

TEST_F(Window, ShellFilesAreLoadedOnceEach) {
    // The shell is one object for the whole process, so a waiting file would outlive this test;
    // the fixture's TearDown clears it for that reason.
    auto& shell = QuorKit::AppShell::instance();
    const QString first = writePicture(QStringLiteral("first.png"));
    const QString second = writePicture(QStringLiteral("second.png"), QStringLiteral("Motel"));
    int loads = 0;
    // Counts each change of the source image, which shows a file loaded twice even where the final
    // picture would look the same.
    QObject::connect(model.get(), &Glyphwick::ScanModel::sourceImageChanged, [&] { ++loads; });

    // While the window is open: loaded through the signal, the waiting file cleared.
    shell.routeOpenedFile(QUrl::fromLocalFile(first));
    settle();
    EXPECT_EQ(loads, 1);
    // Once loaded, the file must no longer be waiting, or the next appearance of the window would
    // load it again.
    EXPECT_TRUE(shell.pendingOpenURL().isEmpty());
    EXPECT_TRUE(model->statusText().contains(QStringLiteral("first.png")));
    // A second file replaces the first.
    shell.routeOpenedFile(QUrl::fromLocalFile(second));
    settle();
    EXPECT_EQ(loads, 2);
    EXPECT_TRUE(model->statusText().contains(QStringLiteral("second.png")));
    // Appearing again loads nothing more.
    view->appeared();
    settle();
    EXPECT_EQ(loads, 2);
    // The window already appeared once when it opened, so this count also shows that the second
    // appearance did not list the fonts again.
    EXPECT_EQ(fake->installedCalls, 1);
}

// Built without the Window fixture, whose SetUp opens the window before a test body runs. Here the
// file has to reach the shell while no window is connected.
TEST(WindowStart, AFileHandedOverBeforeTheWindowIsLoadedOnFirstAppearanceAfterTheFonts) {
    auto fake = std::make_shared<FakeEngine>();
    Glyphwick::ScanModel model(FakeEngine::engine(fake));
    model.setRecognizeOnLoad(false);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("early.png"));
    textPicture({QStringLiteral("Early")}, Qt::black, Qt::white).save(path);
    auto& shell = QuorKit::AppShell::instance();
    shell.routeOpenedFile(QUrl::fromLocalFile(path)); // nobody listens yet
    ASSERT_FALSE(shell.pendingOpenURL().isEmpty());

    int loads = 0;
    // Starts at -1, which no list of fonts can have as its size, so a load that did not happen
    // cannot pass for one with an empty list.
    qsizetype facesAtLoad = -1;
    // The number of faces is noted at the moment the picture changes. That is what proves the
    // order; read afterwards, it would be 2 in either order.
    QObject::connect(&model, &Glyphwick::ScanModel::sourceImageChanged, [&] {
        ++loads;
        facesAtLoad = model.faceCount();
    });
    // Declared after the model and so destroyed before it: the views bound to the model must go
    // first. The fixture keeps the same order by resetting its engine before the rest.
    QQmlApplicationEngine engine;
    auto* view = Glyphwick::Ui::setUp(engine, model);
    ASSERT_TRUE(view);
    Glyphwick::App::connectShell(*view, qobject_cast<QQuickWindow*>(engine.rootObjects().value(0)));
    // Connecting the shell may only schedule the load. At this point no event loop has run, so the
    // window comes up without waiting for the file.
    EXPECT_EQ(loads, 0);
    // The fonts are listed, then the file loads, each on a worker: waited for, not counted on
    // to finish within a few turns of the event loop.
    EXPECT_TRUE(waitUntil([&] { return loads > 0 && !model.loading(); }, 60));
    drainEvents();
    EXPECT_EQ(loads, 1);
    // The fake engine has 2 fonts. A lower number here would mean that the file was loaded before
    // the list was ready.
    EXPECT_EQ(facesAtLoad, 2);
    EXPECT_TRUE(shell.pendingOpenURL().isEmpty());
    view->appeared();
    drainEvents();
    EXPECT_EQ(loads, 1);
}

// The top bar from the window's narrowest width up, idle and while scanning: every control lies
// inside the window, in order, none drawn narrower than it needs; only the logo gives way (to its
// symbol, or altogether), so that the step titles and the Scan badge show in both languages; the
// bar keeps its height while Stop shows.
TEST_F(Window, TopBarFitsFromTheNarrowestWidth) {
    loadPicture();
    model->setLineText(0, QStringLiteral("Hotel"));
    const int narrowest = window->minimumWidth();
    // A window without a minimum width would make the narrowest case below meaningless, so the
    // test stops here.
    ASSERT_GT(narrowest, 0);
    // Resizes the window and walks the bar from left to right; action names the button expected
    // between Paste and the menu. The lambda returns nothing because the ASSERT macros need that,
    // and a fatal failure inside it leaves only this call, not the whole test.
    const auto expectFits = [&](int width, const char* action) {
        // The same checks run for several widths and both buttons, so each failure message is
        // given the width and the button it belongs to.
        SCOPED_TRACE(QStringLiteral("%1 wide, %2").arg(width).arg(QLatin1String(action)).toStdString());
        window->resize(width, window->height());
        drainEvents();
        // The platform may answer a resize with another size. The comparisons below would then
        // measure against a width the window does not have.
        ASSERT_EQ(window->width(), width);
        // Carries the right edge of the last visible item. Each item must begin at or after it,
        // which rules out overlaps and checks the order at once.
        qreal previousRight = 0;
        for (const char* name : {"brandLogo", "stepBar", "openButton", "pasteButton", action, "primaryMenu"}) {
            QQuickItem* item = find(name);
            ASSERT_TRUE(item) << name;
            // The logo alone may be hidden. It is skipped without moving previousRight, so the
            // step bar is then compared with the window's left edge.
            if (!item->isVisible() && item == find("brandLogo"))
                continue;
            ASSERT_TRUE(item->isVisible()) << name;
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            EXPECT_GE(box.left(), previousRight) << name;
            EXPECT_LE(box.right(), width) << name;
            // Text widths are often fractional while layouts may round them, so half a pixel of
            // shortage is let pass; more would mean squeezed content.
            EXPECT_LE(item->implicitWidth(), item->width() + 0.5) << name;
            previousRight = box.right();
        }
    };
    for (const int width : {narrowest, narrowest + 50, 1280, 1700}) {
        expectFits(width, "scanButton");
        for (const char* title : {"title1", "title2", "title3"})
            EXPECT_TRUE(visible(title)) << title << " at " << width;
        EXPECT_TRUE(find("scanButton")->findChild<QQuickItem*>(QStringLiteral("badge"))->isVisible()) << width;
    }
    // The loop ended at 1700, so the window still has that width here.
    EXPECT_TRUE(visible("brandLogo")); // wide: the whole logo
    EXPECT_FALSE(visible("brandLogoCompact"));
    window->resize(narrowest, window->height());
    drainEvents();
    // Measured again at the narrowest width, the one used with Stop below, so that the two heights
    // differ only if the button changes them.
    const qreal idleHeight = find("topBar")->height();

    Gate gate;
    fake->setRank([&gate](int, auto&, auto&, auto&, auto&) {
        gate.wait();
        return std::vector<MatchResult>{};
    });
    model->startScan();
    expectFits(narrowest, "stopButton");
    EXPECT_EQ(find("topBar")->height(), idleHeight);
    // The gate opens before waitForDone, which blocks this thread: a worker still held by the gate
    // would never end.
    gate.open();
    model->cancelScan();
    QThreadPool::globalInstance()->waitForDone();
    drainEvents();
}

// "Font folders…" in the primary menu opens the dialog with the keyboard's focus on Add; a folder
// added shows its faces' number there and in the counts of the status bar and the welcome view;
// Remove takes it away; Escape closes the dialog.
TEST_F(Window, FontFoldersFromTheMenu) {
    const bool french = QuorKit::prefersFrench();
    model->fontFolders().setSettingsFile({}); // nothing of this test is remembered
    // Looked up among the window's QObject children, as a dialog is no item that find() would meet
    // in the visual tree.
    auto* dialog = window->findChild<QObject*>(QStringLiteral("fontFoldersDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(QuorKit::MenuCommands::instance().label(QStringLiteral("fontFolders")),
              french ? QStringLiteral("Dossiers de polices…") : QStringLiteral("Font folders…"));
    // Runs the command by its id, without opening the menu. Asserted, since the checks that follow
    // need the dialog.
    ASSERT_TRUE(QuorKit::MenuCommands::instance().trigger(QStringLiteral("fontFolders")));
    // Waits for opened and not for visible: a Qt Quick popup becomes visible as soon as it starts
    // to open, and is opened only once its transition is over, when the focus can be relied on.
    ASSERT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }, 10));
    EXPECT_TRUE(find("addFontFolder")->hasActiveFocus());
    EXPECT_TRUE(visible("noFontFolder"));

    const QString folder = dir.filePath(QStringLiteral("fonts"));
    QDir().mkpath(folder);
    // A real font file, found through a path given at build time, because the number of faces
    // shown comes from reading the folder and not from the fake engine.
    ASSERT_TRUE(QFile::copy(QStringLiteral(GLYPHWICK_DEJAVU_DIR "/DejaVuSansCondensed.ttf"),
                            folder + QStringLiteral("/DejaVuSansCondensed.ttf")));
    view->fontFolders()->add(QUrl::fromLocalFile(folder));
    ASSERT_TRUE(waitUntil([&] { return !model->fontFolders().reading(); }));
    drainEvents();
    // This counts folders; the number of fonts in them is checked in the summary on the next line.
    EXPECT_EQ(view->fontFolders()->count(), 1);
    EXPECT_EQ(text("fontFolderSummary"), french ? QStringLiteral("1 police") : QStringLiteral("1 font"));
    EXPECT_FALSE(visible("fontFolderWarning"));
    // The fonts of the folder are counted apart: the text reads 2 + 1 and not 3, so the number for
    // the computer itself stays the same.
    EXPECT_EQ(text("faceCountText"), french ? QStringLiteral("Sur cet ordinateur · 2 polices + 1 dans des dossiers")
                                            : QStringLiteral("On this computer · 2 fonts + 1 in folders"));
    EXPECT_EQ(text("formatsLine"),
              french ? QStringLiteral("PNG · JPG · HEIC · PDF   ·   2 polices sur cet ordinateur + 1 dans des dossiers   ·   "
                                      "tes images ne quittent jamais ton ordinateur")
                     : QStringLiteral("PNG · JPG · HEIC · PDF   ·   2 fonts on this computer + 1 in folders   ·   your "
                                      "pictures never leave your computer"));
    QQuickItem* remove = find("removeFontFolder");
    ASSERT_TRUE(remove);
    // The accessible name includes the folder's path. With several rows, a bare "Remove" would not
    // tell a screen reader's user which folder it stands for.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(remove)->text(QAccessible::Name),
              (french ? QStringLiteral("Retirer ") : QStringLiteral("Remove ")) + folder);

    click(remove);
    drainEvents();
    EXPECT_EQ(view->fontFolders()->count(), 0);
    // With no folder left, the second part disappears from the text altogether instead of reading
    // "+ 0".
    EXPECT_EQ(text("faceCountText"), french ? QStringLiteral("Sur cet ordinateur · 2 polices")
                                            : QStringLiteral("On this computer · 2 fonts"));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !dialog->property("visible").toBool(); }, 10));
}

TEST_F(Window, ModeSwitchChoosesThePictureShown) {
    loadPicture();
    EXPECT_TRUE(visible("modeSwitch"));
    EXPECT_EQ(text("previewPill"), QuorKit::prefersFrench() ? QStringLiteral("IMAGE") : QStringLiteral("PICTURE"));
    EXPECT_EQ(view->displayedPictureUrl(), view->pictureUrl());
    click(find("silhouetteMode"));
    EXPECT_EQ(view->preview(), ContentState::PreviewMode::Silhouette);
    EXPECT_EQ(view->displayedPictureUrl(), view->silhouetteUrl());
    // The two modes need different URLs: a QML Image reloads when its source changes, so a shared
    // URL would leave the old picture on screen after the switch.
    EXPECT_NE(view->pictureUrl(), view->silhouetteUrl());
    drainEvents();
    // The word is the same in both languages, so there is no choice of wording here, unlike for
    // the other mode.
    EXPECT_EQ(text("previewPill"), QStringLiteral("SILHOUETTE"));
    EXPECT_EQ(colour(find("previewPill")->property("tint")), accent);
    // A new picture keeps the choice, with new URLs.
    const QUrl before = view->silhouetteUrl();
    loadPicture(QStringLiteral("Motel"));
    EXPECT_EQ(view->preview(), ContentState::PreviewMode::Silhouette);
    // The mode is unchanged, so only a new URL makes the view fetch the silhouette of the new
    // picture in place of the one it already has.
    EXPECT_NE(view->silhouetteUrl(), before);
    click(find("pictureMode"));
    EXPECT_EQ(view->preview(), ContentState::PreviewMode::Picture);
}

// ---- components, made alone in the window's engine ----

class Components : public Window {
protected:
    // Builds one component from a QML snippet inside the fixture's engine, with the imports put in
    // front. The returned pointer owns the item: setParentItem only places it in the window's
    // visual tree, so it goes away with the caller's pointer, before the window closes. If the
    // snippet does not compile, the QML errors are reported and the result is null.
    std::unique_ptr<QQuickItem> make(const QByteArray& qml) {
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Glyphwick\n" + qml, QUrl(QStringLiteral("qrc:/test.qml")));
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(component.create()));
        EXPECT_TRUE(item) << component.errorString().toStdString();
        if (item)
            item->setParentItem(window->contentItem());
        return item;
    }
};

TEST_F(Components, StepBarStates) {
    struct Case {
        int step;
        const char* discs[3];
        bool connectorsLit[2];
    };
    // A disc is done once the step is past its number, and a connector is lit once the disc before
    // it is done. Step 3 therefore lights both connectors, with disc 3 current. Steps 0 and 4 lie
    // outside the three discs: nothing has begun, or everything is done.
    const Case cases[] = {
        {0, {"future", "future", "future"}, {false, false}},
        {1, {"current", "future", "future"}, {false, false}},
        {3, {"done", "done", "current"}, {true, true}},
        {4, {"done", "done", "done"}, {true, true}},
    };
    for (const auto& c : cases) {
        auto bar = make("StepBar { step: " + QByteArray::number(c.step) + " }");
        ASSERT_TRUE(bar);
        for (int n = 1; n <= 3; ++n) {
            // Searched under the new bar and not with find(), since the window's own step bar has
            // items of the same names and would be met first.
            auto* disc = findItem(bar.get(), QStringLiteral("disc%1").arg(n));
            ASSERT_TRUE(disc);
            EXPECT_EQ(disc->property("phase").toString(), QLatin1String(c.discs[n - 1])) << c.step << " " << n;
        }
        for (int n = 1; n <= 2; ++n) {
            auto* connector = findItem(bar.get(), QStringLiteral("connector%1").arg(n));
            ASSERT_TRUE(connector);
            // The accent colour at 60 % opacity. The alpha is part of the comparison, so the plain
            // accent would not match.
            const QColor lit = QColor::fromRgbF(0.58f, 0.52f, 1.0f, 0.6f);
            EXPECT_EQ(colour(connector->property("color")), c.connectorsLit[n - 1] ? lit : hairline)
                << c.step << " " << n;
        }
        const bool french = QuorKit::prefersFrench();
        EXPECT_EQ(findItem(bar.get(), QStringLiteral("title2"))->property("text").toString(),
                  french ? QStringLiteral("Vérifier le texte") : QStringLiteral("Check the text"));
    }
}

TEST_F(Components, ButtonStylesFollowPressedAndDisabled) {
    struct Case {
        const char* qml;
        bool enabled, down;
        double fill;
        QColor label;
    };
    const QColor white(Qt::white);
    const QColor dimWhite = QColor::fromRgbF(1, 1, 1, 0.6f);
    const QColor primaryText = QColor::fromRgbF(1, 1, 1, 0.93f);
    const QColor tertiaryText = QColor::fromRgbF(1, 1, 1, 0.36f);
    // The styles treat the two states differently. For the primary button disabled wins: the fill
    // is 0.35 whether pressed or not. For the quiet one they are independent: the fill follows
    // pressed (0.6 or 1.0) and the label follows enabled.
    const Case cases[] = {
        {"PrimaryButtonStyle", true, false, 1.0, white},
        {"PrimaryButtonStyle", true, true, 0.75, white},
        {"PrimaryButtonStyle", false, false, 0.35, dimWhite},
        {"PrimaryButtonStyle", false, true, 0.35, dimWhite},
        {"QuietButtonStyle", true, false, 1.0, primaryText},
        {"QuietButtonStyle", true, true, 0.6, primaryText},
        {"QuietButtonStyle", false, false, 1.0, tertiaryText},
        {"QuietButtonStyle", false, true, 0.6, tertiaryText},
    };
    for (const auto& c : cases) {
        // down is set as a property instead of by a mouse press, because a disabled button takes
        // no press and the rows that combine both states could not be reached.
        auto button = make(QByteArray(c.qml) + " { text: \"Scan\"; enabled: " + (c.enabled ? "true" : "false") +
                           "; down: " + (c.down ? "true" : "false") + " }");
        ASSERT_TRUE(button);
        EXPECT_DOUBLE_EQ(button->property("fillOpacity").toDouble(), c.fill) << c.qml << c.enabled << c.down;
        EXPECT_EQ(colour(button->property("labelColor")), c.label) << c.qml << c.enabled << c.down;
    }
    // Sizes of the two forms of each style.
    auto big = make("PrimaryButtonStyle { big: true; text: \"A\" }");
    auto small = make("QuietButtonStyle { small: true; text: \"A\" }");
    EXPECT_EQ(big->property("leftPadding").toDouble(), 22);
    EXPECT_EQ(big->property("topPadding").toDouble(), 11);
    EXPECT_EQ(big->property("font").value<QFont>().pixelSize(), 14);
    EXPECT_EQ(small->property("leftPadding").toDouble(), 8);
    EXPECT_EQ(small->property("topPadding").toDouble(), 4);
    EXPECT_EQ(small->property("font").value<QFont>().pixelSize(), 11);
}

TEST_F(Components, BrandLogoFallsBackToTheMarkAndTheName) {
    // The artwork is bundled, so the fallback would not show by itself; the property is overridden
    // to force it.
    auto logo = make("BrandLogo { logoHeight: 20; artworkAvailable: false }");
    ASSERT_TRUE(logo);
    auto* mark = logo->findChild<QQuickItem*>(QStringLiteral("brandLogoMark"));
    auto* name = logo->findChild<QQuickItem*>(QStringLiteral("brandLogoName"));
    ASSERT_TRUE(mark && name);
    EXPECT_TRUE(name->isVisible());
    // The fallback is sized from the logo's height: at 20 the mark is 18, or 0.9 of it, and the
    // name's letters are 15 pixels, or 0.75 of it.
    EXPECT_DOUBLE_EQ(mark->property("size").toDouble(), 18);
    EXPECT_EQ(name->property("font").value<QFont>().pixelSize(), 15);
    EXPECT_EQ(name->property("text").toString(), "quorGlyphwick");

    auto art = make("BrandLogo { logoHeight: 20 }");
    // The width follows from the height alone: an aspect of 7.68 would give 153.6. The tiny
    // tolerance covers only the rounding of the multiplication.
    EXPECT_NEAR(art->implicitWidth(), 20 * art->property("aspect").toDouble(), 1e-9);
    EXPECT_FALSE(art->findChild<QQuickItem*>(QStringLiteral("brandLogoFallback"))->isVisible());
}

// A picture is read on a worker: the call returns at once, the picture box is busy and the status
// line says the picture is being read until it is shown; the open dialog then starts in its folder.
TEST_F(Window, APictureIsReadWithoutHoldingTheWindow) {
    const QString path = writePicture(QStringLiteral("sign.png"));
    view->openChosenFile(QUrl::fromLocalFile(path));
    // Checked before any event is processed: the busy state has to be set by the call itself, not
    // by the worker's first answer, or the window would look idle for a moment.
    EXPECT_TRUE(view->busy());
    EXPECT_TRUE(visible("pictureBoxBusy"));
    EXPECT_FALSE(visible("pictureBoxEmpty")); // the activity alone, not over the empty box's invitation
    EXPECT_EQ(text("statusText"), tr("Lecture de l'image…", "Reading the picture…"));
    settle();
    EXPECT_FALSE(visible("pictureBoxBusy"));
    EXPECT_TRUE(model->hasPicture());
    EXPECT_TRUE(text("statusText").contains(QStringLiteral("sign.png")));

    QObject* dialog = window->findChild<QObject*>(QStringLiteral("openDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->property("nameFilters").toStringList().isEmpty());
    QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->property("visible").toBool(); }));
    // writePicture saves straight into the fixture's folder, so the folder of the chosen file is
    // dir itself.
    EXPECT_EQ(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(dir.path()));
    QMetaObject::invokeMethod(dialog, "reject");
    drainEvents();
}

// The second pass reports no progress: an activity moves along the full bar and the status line
// names the pass until the scan ends.
TEST_F(Window, TheSecondPassShowsThatItRuns) {
    loadPicture();
    model->setLineText(0, QStringLiteral("Hotel"));
    Gate gate;
    // Reports 2 of 2 and then blocks, so the progress is full while the ranking has not returned.
    // That is the state in which the second pass has to show itself.
    fake->setRank([&gate](int, auto&, auto&, auto& onProgress, auto&) {
        onProgress(2, 2);
        gate.wait();
        return ModelTest::results(3);
    });
    model->startScan();
    // Scanning alone is not refining: nothing has been reported as compared at this point, so the
    // first pass still has its ordinary bar.
    EXPECT_FALSE(view->refining());
    ASSERT_TRUE(waitUntil([&] { return model->progress() >= 1; }));
    drainEvents();
    EXPECT_TRUE(visible("refiningActivity"));
    // The fill gives way to the activity; a full, motionless bar would look like a scan that is
    // stuck.
    EXPECT_FALSE(visible("progressFill"));
    EXPECT_EQ(text("statusText"),
              tr("Comparaison plus fine des polices les plus proches…", "Comparing the closest fonts more finely…"));
    QQuickItem* segment = findItem(find("refiningActivity"), QStringLiteral("activitySegment"));
    ASSERT_TRUE(segment);
    // Movement is proved by comparing two positions over time. The position at a given moment
    // depends on the animation's timing, so no fixed value is expected.
    const qreal before = segment->x();
    EXPECT_TRUE(waitUntil([&] { return segment->x() != before; }, 5));
    // Lets the ranking return its three results; the activity and its status text then have to
    // give way to them.
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !model->scanning(); }));
    drainEvents();
    EXPECT_EQ(centre(), "resultsPanel");
    EXPECT_TRUE(text("statusText").contains(QStringLiteral("F000")));
}

} // namespace
