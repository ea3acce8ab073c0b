// The sidebar's options and lines over the real window: polarity, threshold and bevel drive the
// extraction (once per change, not per slider step), the value labels, "Read again", the line
// rows with their check boxes, thumbnails and text fields, and what a text field does with
// unusual text.
#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>
#include <QRegularExpression>
#include <QSignalSpy>
#include <cmath>
#include <limits>

#include "ui/OptionControls.h"
#include "ui/PictureStore.h"
#include "window_fixture.h"

namespace {

using namespace ModelTest;
using namespace WindowTest;
using Glyphwick::Ui::bevelRadius;
using Glyphwick::Ui::bevelText;
using Glyphwick::Ui::thresholdText;

// Covers the pure formatting functions without a window. The texts are compared character by
// character, so a change in rounding or separator fails here first.
TEST(OptionLabels, ThresholdHasTwoDecimalsWithAPointAndBevelWholePixels) {
    // 0.594 gives "0.59" while 0.596 gives "0.60": the second decimal is rounded, not cut off.
    const struct {
        double bias;
        const char* text;
    } thresholds[] = {{0.4, "0.40"}, {0.6, "0.60"}, {0, "0.00"}, {0.85, "0.85"}, {0.594, "0.59"}, {0.596, "0.60"}};
    // A default-constructed QLocale takes the current default, so this copy can restore it below.
    // The checks in between are EXPECTs, which do not leave the test, so a mismatch cannot carry
    // the French locale into later tests.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); // a comma language changes nothing
    for (const auto& c : thresholds)
        EXPECT_EQ(thresholdText(c.bias), QLatin1String(c.text)) << c.bias;
    QLocale::setDefault(before);

    EXPECT_EQ(bevelText(0), "0 px");
    EXPECT_EQ(bevelText(14), "14 px");
    // The radius is the slider's value with its fraction dropped: 6.99 gives 6 and 0.2 gives 0.
    // Not-a-number must give 0, because converting it straight to an integer is undefined in C++.
    const struct {
        double slider;
        qint64 radius;
    } radii[] = {{6, 6}, {6.99, 6}, {0.2, 0}, {14, 14}, {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : radii)
        EXPECT_EQ(bevelRadius(c.slider), c.radius) << c.slider;
}

// Adds to the window fixture ways to reach a line's row by index and to drive the sliders with raw
// mouse events. The tests compare what an item shows with what the model holds, since either could
// be stale alone.
class Lines : public Window {
protected:
    // The index is appended to the name, so "lineText" and 1 look up "lineText1". The temporary
    // byte array lives until the end of the full expression, which keeps the pointer valid during
    // the call to find.
    QQuickItem* row(const char* name, int i) const {
        return find((QByteArray(name) + QByteArray::number(i)).constData());
    }
    // Reads the text on screen, not the model's copy. The row must exist, as the result of row is
    // used unchecked.
    QString fieldText(int i) const {
        return row("lineText", i)->property("text").toString();
    }
    // Types (ASCII) into line i's text field as a user would: focus by a click, the caret at the end.
    void typeInto(int i, const QString& text) {
        QQuickItem* field = row("lineText", i);
        // A failed ASSERT leaves this helper but not the test that called it, and it compiles only
        // in a function returning void.
        ASSERT_TRUE(field);
        click(field);
        ASSERT_TRUE(field->hasActiveFocus());
        // The click may put the caret anywhere in existing text. Without End the new characters
        // could land in the middle of it; with it they are appended.
        QTest::keyClick(window, Qt::Key_End);
        // toLatin1 turns a character outside Latin-1 into 0, so other scripts have to go through
        // pasteInto.
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
        settle();
    }
    // Pastes `text` into line i's text field, replacing what it held.
    void pasteInto(int i, const QString& text) {
        QQuickItem* field = row("lineText", i);
        ASSERT_TRUE(field);
        click(field);
        ASSERT_TRUE(field->hasActiveFocus());
        // The clipboard carries any QString, including control characters and right-to-left text
        // that single key clicks could not deliver here.
        QGuiApplication::clipboard()->setText(text);
        // Selecting everything first makes the paste replace the old text instead of being
        // inserted at the caret.
        QTest::keySequence(window, QKeySequence::SelectAll);
        QTest::keySequence(window, QKeySequence::Paste);
        settle();
    }
    // `buttons` is the state after the event: the left button for a press or a drag move, none for
    // a release. sendEvent delivers before it returns, so the event can live on the stack.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, at, window->mapToGlobal(at), Qt::LeftButton, buttons, {});
        QCoreApplication::sendEvent(window, &event);
    }
    // The scene point where a horizontal slider's handle centre sits for `value`.
    static QPointF pointFor(QQuickItem* slider, double value) {
        const double from = slider->property("from").toDouble(), to = slider->property("to").toDouble();
        const double handle = slider->property("handle").value<QQuickItem*>()->width();
        // The handle's centre cannot reach the ends of the track: it stays half a handle away on
        // both sides, so its travel is the available width less one handle.
        const double extent = slider->property("availableWidth").toDouble() - handle;
        // With no padding, a range of 0 to 14, a handle 20 wide and 160 available, the travel is
        // 140 and the value 6 lies at 10 + 6 / 14 * 140 = 70. The range must not be empty, or this
        // divides by zero.
        const double x = slider->property("leftPadding").toDouble() + handle / 2 + (value - from) / (to - from) * extent;
        return slider->mapToScene(QPointF(x, slider->height() / 2));
    }
    QQuickItem* sliderOf(const char* rowName) const {
        // The search starts inside the named row, because the threshold and bevel rows both have a
        // child called "slider".
        return findItem(find(rowName), QStringLiteral("slider"));
    }
    QString valueOf(const char* rowName) const {
        return findItem(find(rowName), QStringLiteral("value"))->property("text").toString();
    }
    // Two lines whose texts the user typed.
    void loadAndType() {
        // Typing appends, so the exact comparisons below also show that both fields were empty
        // after loading.
        loadPicture();
        ASSERT_EQ(model->lines().size(), 2u);
        typeInto(0, QStringLiteral("Alpha"));
        typeInto(1, QStringLiteral("Beta"));
        ASSERT_EQ(model->lines()[0].text, "Alpha");
        ASSERT_EQ(model->lines()[1].text, "Beta");
    }
};

TEST_F(Lines, ThresholdDragMovesTheLabelAndExtractsOnceOnRelease) {
    loadAndType();
    QQuickItem* slider = sliderOf("thresholdRow");
    ASSERT_TRUE(slider);
    EXPECT_EQ(valueOf("thresholdRow"), "0.40");
    // The spy is created after the picture is loaded, so the resets from loading are not counted.
    // Each reset of the line list stands for one extraction.
    QSignalSpy extractions(view->lines(), &QAbstractItemModel::modelReset);

    // Pressing where the handle already sits starts the drag without changing the value.
    mouse(QEvent::MouseButtonPress, pointFor(slider, 0.40), Qt::LeftButton);
    QStringList labels;
    // Twenty steps of 0.01 take the value from 0.40 to 0.60. The label is checked at each step
    // against the model's value, not against the position asked for.
    for (int step = 1; step <= 20; ++step) {
        mouse(QEvent::MouseMove, pointFor(slider, 0.40 + 0.01 * step), Qt::LeftButton);
        settle();
        EXPECT_EQ(valueOf("thresholdRow"), thresholdText(model->thresholdBias()));
        labels << valueOf("thresholdRow");
    }
    EXPECT_NEAR(model->thresholdBias(), 0.60, 1e-9);
    EXPECT_EQ(extractions.count(), 0) << "no extraction while dragging";
    // Twenty moves can give at most twenty different labels. Asking for 15 tolerates neighbouring
    // positions that round to the same text, yet fails if the label lags or jumps.
    labels.removeDuplicates();
    EXPECT_GE(labels.size(), 15) << "the label follows the handle: " << labels.join(u' ').toStdString();

    // Letting go is what turns the whole drag into a single extraction, so the count goes from 0
    // to 1.
    mouse(QEvent::MouseButtonRelease, pointFor(slider, 0.60), Qt::NoButton);
    settle();
    EXPECT_EQ(extractions.count(), 1);
    EXPECT_EQ(valueOf("thresholdRow"), "0.60");
    EXPECT_NEAR(model->options().thresholdBias, 0.60, 1e-9);
    // The typed texts survive the extraction, by position.
    ASSERT_GE(model->lines().size(), 1u);
    // Another threshold may find another number of lines, so only the first line is relied on
    // here.
    EXPECT_EQ(model->lines()[0].text, "Alpha");
    EXPECT_EQ(fieldText(0), "Alpha");

    // From the keyboard: each arrow press moves the slider, each release extracts once.
    slider->forceActiveFocus();
    // keyClick sends both press and release, so one arrow key is a complete change and brings the
    // count from 1 to 2.
    QTest::keyClick(window, Qt::Key_Left);
    settle();
    EXPECT_FALSE(slider->property("pressed").toBool());
    EXPECT_LT(model->thresholdBias(), 0.60);
    EXPECT_EQ(valueOf("thresholdRow"), thresholdText(model->thresholdBias()));
    EXPECT_EQ(extractions.count(), 2);
}

TEST_F(Lines, BevelShowsWholePixelsAndExtractsOnceOnRelease) {
    loadPicture();
    QQuickItem* slider = sliderOf("bevelRow");
    ASSERT_TRUE(slider);
    EXPECT_EQ(valueOf("bevelRow"), "6 px");
    QSignalSpy extractions(view->lines(), &QAbstractItemModel::modelReset);
    // Accepts whole numbers from 0 to 14 and nothing else, so a decimal or an out-of-range value
    // in the label fails.
    const QRegularExpression wholePixels(QStringLiteral("^([0-9]|1[0-4]) px$"));

    mouse(QEvent::MouseButtonPress, pointFor(slider, 6), Qt::LeftButton);
    // The moves run from 6.3 to 14.0 in steps of 0.7, mostly between whole pixels, to show that
    // fractions never reach the label.
    for (double v = 6.3; v <= 14.5; v += 0.7) {
        mouse(QEvent::MouseMove, pointFor(slider, v), Qt::LeftButton);
        settle();
        const QString label = valueOf("bevelRow");
        EXPECT_TRUE(wholePixels.match(label).hasMatch()) << label.toStdString();
        EXPECT_EQ(label, bevelText(model->recover()));
    }
    // The lower end has its own check, since the loop only moves upwards. Even this long way back
    // must not extract before the release.
    mouse(QEvent::MouseMove, pointFor(slider, 0), Qt::LeftButton);
    settle();
    EXPECT_EQ(valueOf("bevelRow"), "0 px");
    EXPECT_EQ(extractions.count(), 0);
    // The slider moves in whole steps: let go nearer 2 than 3, it stays at 2.
    mouse(QEvent::MouseButtonRelease, pointFor(slider, 2.3), Qt::NoButton);
    settle();
    // The last move left the handle at 0, so the 2 comes from the position of the release itself.
    EXPECT_EQ(model->recover(), 2);
    EXPECT_EQ(valueOf("bevelRow"), "2 px");
    EXPECT_EQ(extractions.count(), 1);

    // The wording follows the language preference of the machine, so the test accepts either
    // language but requires the matching one.
    const bool french = QuorKit::prefersFrench();
    EXPECT_EQ(find("bevelRow")->property("tip").toString(),
              french ? QStringLiteral("Récupère le contour biseauté ou adouci autour des lettres")
                     : QStringLiteral("Recovers the bevelled or softened edge around the letters"));
    EXPECT_EQ(find("bevelRow")->property("title").toString(), french ? "Biseau" : "Bevel");
    EXPECT_EQ(find("thresholdRow")->property("title").toString(), french ? "Seuil" : "Threshold");
}

TEST_F(Lines, PolaritySwitchExtractsAtOnceAndKeepsTypedTextsByPosition) {
    loadAndType();
    QQuickItem* polarity = find("polarity");
    ASSERT_TRUE(polarity);
    QQuickItem* lightOnDark = findItem(polarity, QStringLiteral("segment0"));
    QQuickItem* darkOnLight = findItem(polarity, QStringLiteral("segment1"));
    const bool french = QuorKit::prefersFrench();
    EXPECT_EQ(lightOnDark->property("modelData").toMap().value(QStringLiteral("title")).toString(),
              french ? "Clair sur sombre" : "Light on dark");
    EXPECT_EQ(darkOnLight->property("modelData").toMap().value(QStringLiteral("title")).toString(),
              french ? "Sombre sur clair" : "Dark on light");
    EXPECT_TRUE(darkOnLight->property("selected").toBool());
    // Kept to compare with the address the same row uses after two extractions.
    const QUrl thumbnail = row("lineThumbnail", 0)->property("source").toUrl();
    QSignalSpy extractions(view->lines(), &QAbstractItemModel::modelReset);

    // Choosing the current polarity changes nothing.
    click(darkOnLight);
    settle();
    EXPECT_EQ(extractions.count(), 0);

    // A segment has no drag phase: one click is one complete change and extracts straight away.
    click(lightOnDark);
    settle();
    EXPECT_TRUE(model->options().lightOnDark);
    EXPECT_TRUE(lightOnDark->property("selected").toBool());
    EXPECT_EQ(extractions.count(), 1);
    // Read the other way round, this picture gives another number of lines (its ground as ink).
    const std::size_t inverted = model->lines().size();
    const char* typed[] = {"Alpha", "Beta"};
    // The number of inverted lines is not fixed. The first two positions keep the typed texts, and
    // any further line starts empty.
    for (std::size_t i = 0; i < inverted; ++i)
        EXPECT_EQ(model->lines()[i].text, i < 2 ? typed[i] : "") << i;

    click(darkOnLight);
    settle();
    EXPECT_EQ(extractions.count(), 2);
    ASSERT_EQ(model->lines().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        // Texts come back as far as the other extraction kept them, and the rows show them.
        const std::string expected = std::size_t(i) < inverted ? typed[i] : "";
        EXPECT_EQ(model->lines()[std::size_t(i)].text, expected) << i;
        EXPECT_EQ(fieldText(i).toStdString(), expected) << i;
        EXPECT_TRUE(row("lineCheck", i)->property("checked").toBool());
    }
    // New lines, new thumbnails: the old one is no longer served.
    const QUrl now = row("lineThumbnail", 0)->property("source").toUrl();
    // An Image reloads when its source changes, so an address left the same could keep the old
    // pixels on screen.
    EXPECT_NE(now, thumbnail);
    EXPECT_EQ(row("lineThumbnail", 0)->property("status").toInt(), 1); // Image.Ready
}

// The reverse of the threshold and polarity tests: here typed texts must give way, in the model
// and in the fields alike.
TEST_F(Lines, ReadAgainReplacesTypedTextsWithTheRecognisedOnes) {
    loadAndType();
    const bool french = QuorKit::prefersFrench();
    QQuickItem* button = find("readAgainButton");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->property("text").toString(), french ? "Relire le texte" : "Read again");
    EXPECT_EQ(button->property("tip").toString(), french ? QStringLiteral("Relire le texte de l'image (OCR)")
                                                         : QStringLiteral("Read the text of the picture again (OCR)"));
    click(button);
    settle();
    ASSERT_EQ(model->lines().size(), 2u);
    EXPECT_EQ(model->lines()[0].text, "Hotel");
    EXPECT_EQ(model->lines()[1].text, "Paradis");
    EXPECT_EQ(fieldText(0), "Hotel");
    EXPECT_EQ(fieldText(1), "Paradis");
}

TEST_F(Lines, AnUncheckedLineIsDimmedCountedAndLeftOutOfTheScan) {
    loadAndType();
    // The opaque background of a checked row. It is checked before the click too, so the dimming
    // below is a real change.
    const QColor raised = QColor::fromRgbF(0.13f, 0.145f, 0.192f);
    EXPECT_EQ(row("lineCheck", 0)->property("tip").toString(),
              QuorKit::prefersFrench() ? "Comparer cette ligne" : "Compare this line");
    EXPECT_EQ(colour(row("lineRow", 0)->property("color")), raised);
    click(row("lineCheck", 0));
    EXPECT_FALSE(model->lines()[0].enabled);
    EXPECT_TRUE(model->lines()[1].enabled);
    EXPECT_FALSE(row("lineCheck", 0)->property("checked").toBool());
    // QColor stores its channels as integers, so 0.45 does not come back exactly and needs a
    // tolerance.
    EXPECT_NEAR(colour(row("lineRow", 0)->property("color")).alphaF(), 0.45, 0.005);
    EXPECT_EQ(colour(row("lineRow", 1)->property("color")), raised);
    EXPECT_EQ(colour(row("lineText", 0)->property("color")), QColor::fromRgbF(1, 1, 1, 0.36f));
    EXPECT_EQ(colour(row("lineText", 1)->property("color")), QColor::fromRgbF(1, 1, 1, 0.93f));
    // The header still counts it; the row keeps its text.
    EXPECT_TRUE(text("linesHeader").endsWith(QStringLiteral("(2)")));
    EXPECT_EQ(fieldText(0), "Alpha");

    scanTo(ModelTest::results(2));
    // The outer list has one entry per scan and the inner one its lines. One scan with one line,
    // "Beta", shows that the unchecked line was dropped and not sent empty.
    const auto given = fake->linesGiven();
    ASSERT_EQ(given.size(), 1u);
    ASSERT_EQ(given[0].size(), 1u);
    EXPECT_EQ(given[0][0].text, "Beta");

    // Checked again, it takes part again.
    click(row("lineCheck", 0));
    EXPECT_TRUE(model->lines()[0].enabled);
    EXPECT_EQ(colour(row("lineRow", 0)->property("color")), raised);
}

TEST_F(Lines, AStraightenedLineSaysByHowMuch) {
    loadPicture();
    // This is a copy: the changes below reach the model and the rows only through setLines.
    auto lines = model->lines();
    ASSERT_EQ(lines.size(), 2u);
    MatchEngine::Straightened level;
    // The line's own mask is reused, so only the angle and the perspective differ from a line that
    // needed no straightening.
    level.mask = lines[0].mask;
    level.degrees = -3.24;
    level.keystone = 0.12;
    lines[0].straight = level;
    for (auto& line : lines)
        line.id = MatchEngine::Uuid::random(); // lines of a new extraction
    model->setLines(lines);
    drainEvents();
    EXPECT_TRUE(visible("lineStraightened0"));
    // The label drops the sign and keeps one decimal, so -3.24 reads 3.2°, and the fraction 0.12
    // reads as 12 percent.
    EXPECT_EQ(text("lineStraightened0"), QuorKit::prefersFrench() ? QStringLiteral("tournée de 3.2°  ·  perspective 12 %")
                                                                 : QStringLiteral("turned 3.2°  ·  perspective 12%"));
    EXPECT_FALSE(visible("lineStraightened1"));
    // The thumbnail leaves room for the label.
    EXPECT_LE(row("lineThumbnail", 0)->width() + row("lineStraightened", 0)->width(), row("lineRow", 0)->width());
}

TEST_F(Lines, WithoutLinesTheHeaderIsUpperCaseAndTheEmptyTextShows) {
    // A blank page: no line.
    QImage blank(400, 200, QImage::Format_RGB32);
    // A QImage built from a size has uninitialised pixels. Without the fill the page would hold
    // arbitrary content.
    blank.fill(Qt::white);
    model->setPicture(blank, QStringLiteral("blank.png"));
    settle();
    ASSERT_TRUE(model->lines().empty());
    const bool french = QuorKit::prefersFrench();
    EXPECT_EQ(text("linesHeader"), french ? QStringLiteral("LIGNES DÉTECTÉES (0)") : QStringLiteral("DETECTED LINES (0)"));
    EXPECT_TRUE(visible("noLineText"));
    EXPECT_EQ(text("noLineText"), french ? QStringLiteral("Aucune ligne. Change la polarité ou le seuil.")
                                         : QStringLiteral("No line. Change the polarity or the threshold."));
    EXPECT_EQ(text("linesHint"),
              french ? QStringLiteral("La casse compte : corrige le texte s'il ne correspond pas exactement à l'image.")
                     : QStringLiteral("Case matters: fix the text if it does not match the picture exactly."));
    // An empty list must leave no row item behind, not merely a hidden one.
    EXPECT_FALSE(find("lineRow0"));

    // The way back matters as well: loading a picture must update the count and hide the empty
    // text.
    loadPicture();
    EXPECT_EQ(text("linesHeader"), french ? QStringLiteral("LIGNES DÉTECTÉES (2)") : QStringLiteral("DETECTED LINES (2)"));
    EXPECT_FALSE(visible("noLineText"));
}

TEST_F(Lines, TextFieldsKeepLongControlAndRightToLeftTexts) {
    loadPicture();
    const QString hebrew = QStringLiteral("שלום עולם");
    const QString arabic = QStringLiteral("مرحبا بالعالم 123");
    QString longText;
    // Ten thousand letters cycling from a to z, so a cut or a shifted piece shows up in the
    // comparison.
    for (int i = 0; i < 10000; ++i)
        longText += QChar(u'a' + i % 26);
    const QString control = QStringLiteral("Tab\there\u0001bell\u0007\u007F\u200Bend");

    const struct {
        const char* name;
        QString text;
    } cases[] = {{"long", longText}, {"control", control}, {"hebrew", hebrew}, {"arabic", arabic}};
    for (const auto& c : cases) {
        pasteInto(0, c.text);
        // The field shows the text as given and the model holds the same: nothing lost.
        EXPECT_EQ(fieldText(0), c.text) << c.name;
        // The model holds UTF-8 in a std::string, so this also checks the conversion from the
        // field's UTF-16.
        EXPECT_EQ(QString::fromStdString(model->lines()[0].text), c.text) << c.name;
    }
    // A text typed after right-to-left text stays in order in the model.
    pasteInto(1, hebrew);
    typeInto(1, QStringLiteral(" ok"));
    // Compares the stored order of the characters, not the order on screen, where the two
    // directions are mixed.
    EXPECT_EQ(QString::fromStdString(model->lines()[1].text), hebrew + QStringLiteral(" ok"));

    // The long text goes to the scan whole, and survives a change of threshold.
    pasteInto(0, longText);
    QQuickItem* slider = sliderOf("thresholdRow");
    mouse(QEvent::MouseButtonPress, pointFor(slider, 0.40), Qt::LeftButton);
    mouse(QEvent::MouseMove, pointFor(slider, 0.50), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, pointFor(slider, 0.50), Qt::NoButton);
    settle();
    // A changed threshold may change the number of lines, so the first one is made sure of before
    // it is read.
    ASSERT_GE(model->lines().size(), 1u);
    EXPECT_EQ(QString::fromStdString(model->lines()[0].text), longText);
    EXPECT_EQ(fieldText(0), longText);
    scanTo(ModelTest::results(1));
    const auto given = fake->linesGiven();
    ASSERT_EQ(given.size(), 1u);
    ASSERT_GE(given[0].size(), 1u);
    // Compared as the UTF-8 given to the scan, where a length limit on the way from the model
    // would show.
    EXPECT_EQ(given[0][0].text, longText.toStdString());
}

} // namespace
