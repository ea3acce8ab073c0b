/*
 * Runs the glyphwick-cli program as a separate process and checks what its caller sees: the exit
 * code, standard output and standard error. The tests draw posters of known geometry, text and
 * face into a temporary folder, hand the path to run(), and compare the JSON or plain listing with
 * the values used for drawing. run() sets the child's language, font set and cache folders, while
 * main() sets the font set of the drawing side, so both processes know the same test faces. The
 * exit codes expected are 0 for success, 1 for nothing to list or compare, 2 for bad arguments or
 * font folders, 3 for an unreadable picture and 4 for an output that cannot be written.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

// Readable QStrings in failure messages.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// These paths are compiled in as definitions, so the tests do not depend on the folder they are
// started from. testFonts is also the default font set of run(), and main() gives the same
// definition to the drawing side.
const QString cli = QStringLiteral(GLYPHWICK_CLI);
const QString fixtures = QStringLiteral(GLYPHWICK_FIXTURES);
const QString testFonts = QStringLiteral(GLYPHWICK_FONTCONFIG_FILE);

// exitCode holds the program's own code when it ended normally, -1 when the wait ended without it
// finishing, and -2 when it crashed. The tests expect codes from 0 to 4, so the two negative
// values fail whichever code a test asks for.
struct CliRun {
    int exitCode;
    QString out;
    QString err;
};

// Runs glyphwick-cli in `language`, seeing the fonts of the fontconfig file `fonts`, with the
// environment's `extraEnv` entries (NAME=VALUE) added; given up after `seconds` (a guard against
// a hang, not a speed requirement).
CliRun run(const QStringList& args, const QString& language = "en_US.UTF-8", const QString& fonts = testFonts,
           const QStringList& extraEnv = {}, int seconds = 60) {
    // The child starts from a copy of this process's environment, which includes the offscreen
    // platform main() has set. The entries that could change its answers are then removed or
    // replaced.
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    // For messages, LANGUAGE, LC_ALL and LC_MESSAGES outrank LANG. Left over from the developer's
    // shell, one of them would hide the `language` argument, and the French and English cases
    // would compare against the wrong texts.
    env.remove("LANGUAGE");
    env.remove("LC_ALL");
    env.remove("LC_MESSAGES");
    env.insert("LANG", language);
    env.insert("FONTCONFIG_FILE", fonts);
    // Tesseract's OpenMP reads it when the program starts, as the launchers set it.
    env.insert("OMP_THREAD_LIMIT", "1");
    // The font folders' caches go to a folder of this test program's own.
    static QTemporaryDir userFolders;
    // The folder is static, so the runs of one test program share it and it is deleted when the
    // program ends. A later run can therefore find a cache left by an earlier one; a test that
    // needs an empty cache has to pass its own XDG_CACHE_HOME in `extraEnv`.
    env.insert("XDG_CACHE_HOME", userFolders.filePath("cache"));
    env.insert("XDG_CONFIG_HOME", userFolders.filePath("config"));
    // Added last, so an entry here replaces a value set above. The name is the part before the
    // first '=' and the value is all that follows it: "NAME=/tmp/a=b" sets NAME to "/tmp/a=b".
    for (const auto& entry : extraEnv)
        env.insert(entry.section('=', 0, 0), entry.section('=', 1));
    process.setProcessEnvironment(env);
    process.start(cli, args);
    // waitForFinished() takes milliseconds, so the default 60 becomes 60000. On the early return
    // the QProcess destructor kills a child that is still running, so a hung program does not
    // outlive its test.
    if (!process.waitForFinished(seconds * 1000))
        return {-1, {}, "timed out"};
    // The code is read only after a normal exit, since exitCode() means nothing after a crash. The
    // two streams stay separate, which lets the tests parse standard output as JSON even when a
    // message went to standard error.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// A 400 x 300 poster: three bars of "letters", the last one with a dot above it.
QString writePoster(const QTemporaryDir& dir, bool darkOnLight) {
    // The bars are filled rectangles without antialiasing, so their edges fall on exact pixels and
    // LinesJsonGivesBoxesTopToBottom can compare boxes with equality. Changing a coordinate here
    // means changing the expected boxes there and the pixels sampled in MaskWritesTheSilhouette.
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(darkOnLight ? Qt::white : QColor(30, 30, 60));
    QPainter p(&image);
    const QColor ink = darkOnLight ? Qt::black : QColor(240, 240, 220);
    p.fillRect(40, 30, 300, 40, ink);
    p.fillRect(60, 120, 200, 30, ink);
    p.fillRect(50, 200, 120, 50, ink);
    p.fillRect(100, 192, 6, 4, ink); // the dot: 4 blank rows below it, joined (h >= 180: gap <= 5)
    p.end();
    // The name depends on the polarity, so both posters can stand in one folder. A second call
    // with the same polarity rewrites the same picture.
    const QString path = dir.filePath(darkOnLight ? "poster-dark.png" : "poster-light.png");
    image.save(path);
    return path;
}

TEST(Cli, HelpOnEveryCommand) {
    for (const QStringList& args : {QStringList{"--help"}, {"mask", "--help"}, {"lines", "--help"}, {"fonts", "--help"}}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString();
        EXPECT_FALSE(r.out.isEmpty());
    }
}

// Each case should break one rule and satisfy the others, so that the 2 can be traced to it. The
// `mask` case with a bad --whole-strokes value, for example, still gives -o, because leaving -o
// out is a case of its own. The test creates no a.png or b.png: the arguments alone must lead to
// the refusal.
TEST(Cli, BadUsageExitsTwo) {
    const QStringList cases[] = {
        {},
        {"nonsense"},
        {"lines"},
        {"lines", "a.png", "b.png"},
        {"lines", "a.png", "--threshold", "1.5"},
        {"lines", "a.png", "--bevel", "-1"},
        {"lines", "a.png", "--bevel", "x"},
        {"lines", "a.png", "--light-on-dark", "--dark-on-light"},
        {"lines", "a.png", "--no-such-option"},
        {"lines", "a.png", "--straighten", "sideways"},
        {"lines", "a.png", "--whole-strokes", "maybe"},
        {"mask", "a.png", "-o", "m.png", "--whole-strokes", "1"},
        {"identify", "a.png", "--whole-strokes", "yes"},
        {"identify", "a.png", "--blur-straightened", "sometimes"},
        {"identify", "a.png", "--blurred-strokes", "soft"},
        {"identify", "a.png", "--half-slants", "half"},
        {"identify", "a.png", "--straighten", "on"},
        {"mask", "a.png"},
        {"fonts", "a.png"},
        {"fonts", "--no-such-option"},
        {"identify", "a.png", "--ranking", "alphabetical"},
        {"identify", "a.png", "--each-line", "maybe"},
        {"identify", "a.png", "--same-shapes", "yes"},
        {"identify", "a.png", "--keystone-search", "maybe"},
        {"identify", "a.png", "--keystone-fit", "sometimes"},
        {"identify", "a.png", "--keystone-refit", "sometimes"},
        {"identify", "a.png", "--fit-chooses", "sometimes"},
        {"identify", "a.png", "--view-search", "sometimes"},
        {"identify", "a.png", "--unkerned", "sometimes"},
        {"identify", "a.png", "--blur", "1"},
        {"identify", "a.png", "--slant-climb", "all"},
        {"identify", "a.png", "--misreads", "some"},
        {"identify", "a.png", "--misread-ends", "some"},
        {"identify", "a.png", "--fit-level-small-lines", "some"},
        {"identify", "a.png", "--sample", "sometimes"},
    };
    for (const auto& args : cases)
        EXPECT_EQ(run(args).exitCode, 2) << args.join(' ').toStdString();
}

TEST(Cli, UnreadablePictureExitsThreeWithTheStatusMessage) {
    const struct {
        const char* file;
        const char* language;
        const char* message;
    } cases[] = {
        {"notes.png", "fr_FR.UTF-8", "Image illisible : notes.png"},
        {"truncated.png", "en_US.UTF-8", "Unreadable picture: truncated.png"},
        {"empty.png", "en_US.UTF-8", "Unreadable picture: empty.png"},
        {"huge.png", "fr_FR.UTF-8", "Image illisible : huge.png"},
    };
    for (const auto& c : cases) {
        // The full path is passed but the expected message names the file alone, so a message that
        // printed the folder would fail. The language varies between cases to cover both wordings
        // with the same exit code.
        const CliRun r = run({"lines", fixtures + "/" + c.file}, c.language);
        EXPECT_EQ(r.exitCode, 3) << c.file;
        // libpng may print its own diagnostic first; the status message is the last line.
        EXPECT_EQ(r.err.trimmed().split('\n').constLast(), QString::fromUtf8(c.message));
    }
}

// The same three bars are drawn in both polarities and must give the same boxes; only lightOnDark
// changes. This shows that the polarity is found from the picture, as no option forces it here.
TEST(Cli, LinesJsonGivesBoxesTopToBottom) {
    QTemporaryDir dir;
    for (bool darkOnLight : {true, false}) {
        const QString poster = writePoster(dir, darkOnLight);
        const CliRun r = run({"lines", poster, "--json"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QJsonObject root = QJsonDocument::fromJson(r.out.toUtf8()).object();
        EXPECT_EQ(root["picture"].toObject()["width"].toInt(), 400);
        EXPECT_EQ(root["picture"].toObject()["height"].toInt(), 300);
        EXPECT_EQ(root["lightOnDark"].toBool(), !darkOnLight);
        const QJsonArray lines = root["lines"].toArray();
        ASSERT_EQ(lines.size(), 3);
        // A box is x, y, width, height in picture pixels, the same numbers as the fillRect calls
        // of writePoster().
        EXPECT_EQ(lines[0].toObject()["box"].toArray(), (QJsonArray{40, 30, 300, 40}));
        EXPECT_EQ(lines[1].toObject()["box"].toArray(), (QJsonArray{60, 120, 200, 30}));
        // The dot joins the third bar. It starts at row 192 and the bar ends at row 250, so the
        // height is 250 - 192 = 58 instead of 50. The dot's columns, 100 to 105, lie inside the
        // bar's 50 to 169, so x and width stay those of the bar.
        EXPECT_EQ(lines[2].toObject()["box"].toArray(), (QJsonArray{50, 192, 120, 58}));
    }
}

// Forcing light-on-dark on a dark-on-light poster makes the white ground the ink. The widest bar
// covers 300 of the 400 columns, so each row keeps some white and no blank row can separate lines:
// one line with the box of the whole picture is left.
TEST(Cli, ForcedWrongPolarityReadsTheGroundAsInk) {
    QTemporaryDir dir;
    const CliRun r = run({"lines", writePoster(dir, true), "--json", "--light-on-dark"});
    ASSERT_EQ(r.exitCode, 0);
    const QJsonObject root = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_TRUE(root["lightOnDark"].toBool());
    const QJsonArray lines = root["lines"].toArray();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].toObject()["box"].toArray(), (QJsonArray{0, 0, 400, 300}));
}

TEST(Cli, MaskWritesTheSilhouette) {
    QTemporaryDir dir;
    const QString out = dir.filePath("mask.png");
    const CliRun r = run({"mask", writePoster(dir, true), "-o", out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QImage mask(out);
    ASSERT_EQ(mask.size(), QSize(400, 300));
    // Ink is white in the mask although it is black in this poster. Pixel (45, 35) lies in the
    // first bar, which covers columns 40 to 339 and rows 30 to 69; (10, 10) lies outside the bars.
    EXPECT_EQ(qGray(mask.pixel(45, 35)), 255); // ink
    EXPECT_EQ(qGray(mask.pixel(10, 10)), 0);   // ground
    // The picture is readable and the arguments are valid, but the output's folder does not exist.
    // That must give 4, apart from the 2 of bad usage and the 3 of an unreadable picture.
    EXPECT_EQ(run({"mask", writePoster(dir, true), "-o", dir.filePath("no/such/dir/m.png")}).exitCode, 4);
}

TEST(Cli, FontsListsTheCatalogueInOrder) {
    const CliRun r = run({"fonts", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray faces = QJsonDocument::fromJson(r.out.toUtf8()).object()["faces"].toArray();
    QStringList names;
    // Starts empty, which sorts before or equal to the first family, so the loop needs no special
    // case for its first face. Faces of one family follow each other with equal names, hence the
    // comparison with "less or equal" below.
    QByteArray previousFamily;
    for (const auto& value : faces) {
        const QJsonObject face = value.toObject();
        names << face["postScriptName"].toString();
        for (const char* field : {"family", "style", "fullName", "displayName", "file"})
            EXPECT_TRUE(face[field].isString()) << field;
        EXPECT_EQ(face["displayName"].toString(), face["fullName"].toString());
        EXPECT_TRUE(QFileInfo(face["file"].toString()).isFile()) << face["file"].toString().toStdString();
        // Families by code point of their normalised names (UTF-8 byte order is code point order).
        const QByteArray family = face["family"].toString().normalized(QString::NormalizationForm_C).toUtf8();
        EXPECT_LE(previousFamily, family);
        previousFamily = family;
    }
    // removeDuplicates() returns how many entries it removed, so 0 means that each PostScript name
    // appears once in the catalogue.
    ASSERT_EQ(names.removeDuplicates(), 0);
    for (const char* name : {"DejaVuSans", "DejaVuSans-Bold", "LiberationSans", "LiberationSans-Italic",
                             "GlyphwickVariable-Thin", "GlyphwickHollow-Regular"})
        EXPECT_TRUE(names.contains(name)) << name;
    // indexOf() gives -1 for a missing name, which would let a "less than" pass when the left name
    // is absent. The left names of these comparisons are therefore among those looked up just
    // above; a missing right name fails by itself. The last comparison puts Italic before Bold, so
    // within a family weight counts before slant.
    EXPECT_LT(names.indexOf("DejaVuSans"), names.indexOf("DejaVuSans-Bold"));
    EXPECT_LT(names.indexOf("DejaVuSans-Bold"), names.indexOf("LiberationSans"));
    EXPECT_LT(names.indexOf("LiberationSans-Italic"), names.indexOf("LiberationSans-Bold"));
    EXPECT_FALSE(names.contains("Glyphwick-Bitmap"));

    // The plain listing has the same faces in the same order: name, shown name, file.
    const CliRun plain = run({"fonts"});
    ASSERT_EQ(plain.exitCode, 0);
    const QStringList lines = plain.out.split('\n', Qt::SkipEmptyParts);
    // Must stop the test on a mismatch, because the loop below uses the same index in both lists.
    ASSERT_EQ(lines.size(), faces.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QJsonObject face = faces[i].toObject();
        EXPECT_EQ(lines[i], face["postScriptName"].toString() + "\t" + face["displayName"].toString() + "\t" +
                                face["file"].toString());
    }
}

TEST(Cli, FontsWithoutAnyFaceExitsOne) {
    QTemporaryDir dir;
    const QString conf = dir.filePath("fonts.conf");
    // The configuration names a cache folder but no font folder, so fontconfig finds no face. The
    // cache is placed in the temporary folder to keep this odd font set away from the user's own
    // cache.
    QFile file(conf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + dir.filePath("cache").toUtf8() +
               "</cachedir></fontconfig>\n");
    // Closing writes out the buffered text. The program started below opens the file from another
    // process and could otherwise find it empty or cut short.
    file.close();
    for (const QStringList& args : {QStringList{"fonts", "--json"}, QStringList{"fonts"}}) {
        const CliRun r = run(args, "en_US.UTF-8", conf);
        EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
}

} // namespace

namespace {

// A poster of two lines of text drawn by Qt in one of the test faces, black on white or (lightOnDark)
// pale on a dark ground.
QString writeTextPoster(const QTemporaryDir& dir, const QString& family, bool bold, bool lightOnDark = false) {
    // Drawn in the test process, so `family` is looked up in the font set main() selects. Qt
    // quietly substitutes another face for an unknown family, and the poster would then be in the
    // wrong face with no error here; use families that the test font set holds.
    QImage image(900, 320, QImage::Format_RGB32);
    image.fill(lightOnDark ? QColor(25, 30, 70) : QColor(Qt::white));
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font(family);
    font.setPixelSize(80);
    font.setBold(bold);
    p.setFont(font);
    p.setPen(lightOnDark ? QColor(245, 240, 220) : QColor(Qt::black));
    p.drawText(40, 110, QStringLiteral("Quiet Fox"));
    p.drawText(40, 250, QStringLiteral("jumped 42"));
    p.end();
    // The name tells the polarities apart but not the families or weights. A second poster of the
    // same polarity in the same folder overwrites the first, so a test must finish its runs on one
    // poster before it draws the next.
    const QString path = dir.filePath(lightOnDark ? "text-poster-light.png" : "text-poster.png");
    image.save(path);
    return path;
}

TEST(CliIdentify, FindsTheFaceThePosterWasDrawnIn) {
    QTemporaryDir dir;
    const QString poster = writeTextPoster(dir, "Liberation Serif", true);
    const QString overlays = dir.filePath("overlays");
    // The --text options are matched to the lines in order, top to bottom: the first goes to
    // "Quiet Fox", the second to "jumped 42".
    const CliRun r = run({"identify", poster, "--text", "Quiet Fox", "--text", "jumped 42", "--json", "--top", "3",
                          "--overlays", overlays});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(r.out.toUtf8()).object();
    const QJsonArray lines = root["lines"].toArray();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].toObject()["text"].toString(), "Quiet Fox");
    EXPECT_TRUE(lines[1].toObject()["enabled"].toBool());
    const QJsonArray results = root["results"].toArray();
    ASSERT_EQ(results.size(), 3);
    const QJsonObject best = results[0].toObject();
    EXPECT_EQ(best["postScriptName"].toString(), "LiberationSerif-Bold");
    EXPECT_EQ(best["rank"].toInt(), 1);
    EXPECT_EQ(best["perLine"].toArray().size(), 2);
    // The small margin lets two faces with equal scores pass. The test asks that the second result
    // does not beat the first, not that it is strictly worse.
    EXPECT_GT(best["score"].toDouble(), results[1].toObject()["score"].toDouble() - 1e-12);
    EXPECT_TRUE(best["unkerned"].isBool());
    EXPECT_TRUE(best["label"].toString().startsWith("slanted "));
    EXPECT_GT(root["faces"].toInt(), 10);
    EXPECT_TRUE(root["status"].toString().contains(" fonts compared in ")) << root["status"].toString().toStdString();
    EXPECT_TRUE(root["status"].toString().contains("best: Liberation Serif Bold ("));
    // One overlay per printed result and line.
    EXPECT_EQ(QDir(overlays).entryList({"*.png"}).size(), 6);
    EXPECT_TRUE(QFile::exists(overlays + "/001-LiberationSerif-Bold-line1.png"));
}

// The text poster turned counter-clockwise by `degrees` about its middle, on a larger white ground.
QString writeTurnedPoster(const QTemporaryDir& dir, double degrees) {
    const QImage flat(writeTextPoster(dir, "Liberation Serif", true));
    // The ground grows from 900 x 320 to 1000 x 520. At 6 degrees the turned poster needs about
    // 929 x 412 (900 cos 6 + 320 sin 6 by 900 sin 6 + 320 cos 6), so it fits whole. Check this sum
    // before asking for a much larger angle.
    QImage image(flat.width() + 100, flat.height() + 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The order matters: the origin moves to the middle of the ground, the axes turn there, and
    // the poster is then drawn centred on that origin. Turning first would swing the poster around
    // the top left corner. QPainter turns clockwise for positive angles, hence the minus sign.
    p.translate(image.width() / 2.0, image.height() / 2.0);
    p.rotate(-degrees);
    p.drawImage(QPointF(-flat.width() / 2.0, -flat.height() / 2.0), flat);
    p.end();
    const QString path = dir.filePath("turned-poster.png");
    image.save(path);
    return path;
}

// A turned poster: with --straighten auto its lines are straightened (JSON and the plain listing
// say by how much) and its face comes first; with off the lines are as found.
TEST(CliIdentify, StraightensATurnedPoster) {
    QTemporaryDir dir;
    const QString poster = writeTurnedPoster(dir, 6);
    const CliRun r = run({"identify", poster, "--text", "Quiet Fox", "--text", "jumped 42", "--json", "--top", "1",
                          "--straighten", "auto"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(r.out.toUtf8()).object();
    const QJsonArray lines = root["lines"].toArray();
    ASSERT_EQ(lines.size(), 2);
    for (const auto& line : lines) {
        EXPECT_TRUE(line.toObject()["straightened"].toBool());
        // The JSON angle is positive for a counter-clockwise turn, as is the argument of
        // writeTurnedPoster(). The tolerance of 0.3 degrees allows for measuring it on resampled
        // pixels.
        EXPECT_NEAR(line.toObject()["angle"].toDouble(), 6, 0.3);
        // Read, not left for the view search.
        EXPECT_TRUE(line.toObject()["geometryUnread"].isBool());
        // toBool() also gives false for a field that is missing, so the isBool() check before it
        // is what proves that the field was written.
        EXPECT_FALSE(line.toObject()["geometryUnread"].toBool());
    }
    EXPECT_EQ(root["results"].toArray()[0].toObject()["postScriptName"].toString(), "LiberationSerif-Bold");

    const CliRun off = run({"lines", poster, "--json", "--no-ocr", "--straighten", "off"});
    ASSERT_EQ(off.exitCode, 0) << off.err.toStdString();
    for (const auto& line : QJsonDocument::fromJson(off.out.toUtf8()).object()["lines"].toArray()) {
        EXPECT_FALSE(line.toObject()["straightened"].toBool());
        EXPECT_EQ(line.toObject()["angle"].toDouble(), 0);
        // A crisp drawing: measured, and under the spread of a blurred picture.
        EXPECT_TRUE(line.toObject()["blur"].isDouble());
        EXPECT_LT(line.toObject()["blur"].toDouble(), 0.8);
    }
    const struct {
        const char* language;
        const char* says;
    } listings[] = {{"en_US.UTF-8", "[turned "}, {"fr_FR.UTF-8", "[tournée de "}};
    for (const auto& c : listings) {
        const CliRun plain = run({"lines", poster, "--no-ocr", "--straighten", "auto"}, c.language);
        ASSERT_EQ(plain.exitCode, 0);
        // The mark must appear once for each of the two lines. The text is matched up to the start
        // of the number, so the measured angle can vary without breaking the test.
        EXPECT_EQ(plain.out.count(QString::fromUtf8(c.says)), 2) << plain.out.toStdString();
    }
}

// The results of a JSON output without the group of each face.
QJsonArray withoutGroups(QJsonArray results) {
    // Iterating a QJsonArray yields references into the array, while toObject() returns a copy.
    // The changed object must be assigned back to `value`, or the field would stay. The array
    // itself is passed by value, so the caller's results are untouched.
    for (auto&& value : results) {
        QJsonObject r = value.toObject();
        r.remove("sameShapesAs");
        value = r;
    }
    return results;
}

TEST(CliIdentify, APosterOfThreeFacesAnswersEachLine) {
    const QString poster = QStringLiteral(GLYPHWICK_SOURCE_DIR "/docs/sample-poster.svg");
    const QStringList texts{"--text", "Hotel Paradis", "--text", "Open every night", "--text", "since 1926"};
    // Three lines over every test face, several times: more than the usual minute under sanitizers.
    const auto slowRun = [](const QStringList& args) { return run(args, "en_US.UTF-8", testFonts, {}, 900); };
    const CliRun r = slowRun(QStringList{"identify", poster, "--json", "--top", "5"} + texts);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_TRUE(root["linesDiffer"].toBool());
    const QJsonArray lines = root["lines"].toArray();
    ASSERT_EQ(lines.size(), 3);
    // In line order, top to bottom. Each line of the sample poster has its own face, so no single
    // face can be right for the three lines together, and linesDiffer must be true.
    const char* expected[] = {"DejaVuSerif-Bold", "LiberationSans", "DejaVuSans-Bold"};
    for (int l = 0; l < 3; ++l) {
        const QJsonArray own = lines[l].toObject()["results"].toArray();
        ASSERT_FALSE(own.isEmpty()) << l;
        EXPECT_EQ(own[0].toObject()["postScriptName"].toString(), expected[l]) << l;
        // A line's own results are scored on that line alone, so perLine has one entry here where
        // the combined results have one for each line compared.
        EXPECT_EQ(own[0].toObject()["perLine"].toArray().size(), 1);
        // The first face of a group names itself in sameShapesAs. Seeing the expected name here
        // means that the face leads its group and is not listed as another face's copy.
        EXPECT_EQ(own[0].toObject()["sameShapesAs"].toString(), expected[l]);
    }
    EXPECT_TRUE(root["status"].toString().contains(" — best by line: line 1: DejaVu Serif Bold (")) << root["status"].toString().toStdString();

    // Switched off: the combined results as they were, without the additions' fields.
    const CliRun off =
        slowRun(QStringList{"identify", poster, "--json", "--top", "5", "--each-line", "off", "--same-shapes", "off"} + texts);
    ASSERT_EQ(off.exitCode, 0) << off.err.toStdString();
    const QJsonObject plain = QJsonDocument::fromJson(off.out.toUtf8()).object();
    EXPECT_FALSE(plain.contains("linesDiffer"));
    for (const auto& line : plain["lines"].toArray())
        EXPECT_FALSE(line.toObject().contains("results"));
    for (const auto& result : plain["results"].toArray())
        EXPECT_FALSE(result.toObject().contains("sameShapesAs"));
    // An exact comparison, scores included, so two separate scans must give identical numbers. It
    // also relies on the first five faces having different shapes: --top counts groups when
    // grouping is on, and a group of two would lengthen one list but not the other.
    EXPECT_EQ(plain["results"].toArray(), withoutGroups(root["results"].toArray()));
    EXPECT_TRUE(plain["status"].toString().contains(" — best: ")) << plain["status"].toString().toStdString();

    // As text: each line's own first results after the combined ones.
    const CliRun text = slowRun(QStringList{"identify", poster, "--top", "2"} + texts);
    ASSERT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.contains("\nLine 2 \u00b7 Open every night\n  1. Liberation Sans  ")) << text.out.toStdString();
}

TEST(CliIdentify, FacesWithTheSameShapesAreOneResult) {
    QTemporaryDir dir;
    const QString poster = writeTextPoster(dir, "DejaVu Sans", true);
    const QStringList args{"identify", poster, "--text", "Quiet Fox", "--text", "jumped 42", "--top", "3"};
    // This font set holds a renamed copy of DejaVu Sans Bold, GlyphwickTwin-Bold, which gives a
    // pair of faces with equal shapes. The default set is not used here.
    const CliRun r = run(args + QStringList{"--json"}, "en_US.UTF-8", QStringLiteral(GLYPHWICK_TWINS_FONTCONFIG_FILE));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray results = QJsonDocument::fromJson(r.out.toUtf8()).object()["results"].toArray();
    // Three groups: DejaVu Sans Bold with its renamed copy, then two more faces.
    ASSERT_EQ(results.size(), 4);
    EXPECT_EQ(results[0].toObject()["postScriptName"].toString(), "DejaVuSans-Bold");
    EXPECT_EQ(results[1].toObject()["postScriptName"].toString(), "GlyphwickTwin-Bold");
    EXPECT_EQ(results[1].toObject()["sameShapesAs"].toString(), "DejaVuSans-Bold");
    EXPECT_EQ(results[0].toObject()["sameShapesAs"].toString(), "DejaVuSans-Bold");
    // A face with no twin is a group of one and names itself, so the field is present on each
    // result and not only on grouped ones.
    EXPECT_EQ(results[2].toObject()["sameShapesAs"].toString(), results[2].toObject()["postScriptName"].toString());
    for (const char* language : {"en_US.UTF-8", "fr_FR.UTF-8"}) {
        const CliRun text = run(args, language, QStringLiteral(GLYPHWICK_TWINS_FONTCONFIG_FILE));
        EXPECT_TRUE(text.out.startsWith("  1. DejaVu Sans Bold  ")) << text.out.toStdString();
        // The copy is named on an indented line under its leader and takes no rank: the next face
        // is numbered 2, not 3.
        EXPECT_TRUE(text.out.contains(QString::fromUtf8(std::string_view(language).starts_with("fr")
                                                            ? "\n     Mêmes formes : Glyphwick Twin Bold\n  2. "
                                                            : "\n     Same shapes: Glyphwick Twin Bold\n  2. ")))
            << text.out.toStdString();
    }
}

TEST(CliIdentify, NothingToCompareOrNoFaceCoversTheText) {
    QTemporaryDir dir;
    const QString poster = writeTextPoster(dir, "DejaVu Sans", false);
    // Without --text the recognised texts are compared: a blank picture has no line to read.
    QImage blankImage(300, 200, QImage::Format_RGB32);
    blankImage.fill(Qt::white);
    const QString blank = dir.filePath("blank.png");
    ASSERT_TRUE(blankImage.save(blank));
    const struct {
        QString picture;
        QStringList texts;
        const char* status;
    } cases[] = {
        {blank, {}, "Enter the text of at least one line."},
        {poster, {"--text", " \t "}, "Enter the text of at least one line."},
        {poster, {"--text", "\u4E2D\u6587"}, "No font contains all these letters."},
    };
    // These endings exit with 1 but still write a full JSON document, so a script can read the
    // reason from `status`. A text of spaces and tabs counts as empty, which is why it gives the
    // same message as the blank picture.
    for (const auto& c : cases) {
        const CliRun r = run(QStringList{"identify", c.picture, "--json"} + c.texts);
        EXPECT_EQ(r.exitCode, 1) << c.status;
        const QJsonObject root = QJsonDocument::fromJson(r.out.toUtf8()).object();
        EXPECT_EQ(root["status"].toString(), QString::fromUtf8(c.status));
        EXPECT_TRUE(root["results"].toArray().isEmpty());
    }
}

// --fonts adds a folder's faces to the catalogue (`installed: false`), in `fonts` and in
// `identify`; a face also installed stays the installed one.
TEST(CliFontFolders, FoldersGivenJoinTheCatalogue) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("fonts");
    QDir().mkpath(folder);
    for (const char* name : {"DejaVuSansCondensed.ttf", "DejaVuSans.ttf"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(GLYPHWICK_DEJAVU_DIR "/") + name, folder + "/" + name));
    const CliRun listed = run({"fonts", "--json", "--fonts", folder});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    const CliRun installedOnly = run({"fonts", "--json"});
    const QJsonArray faces = QJsonDocument::fromJson(listed.out.toUtf8()).object()["faces"].toArray();
    // Two files are in the folder but the count grows by one: DejaVu Sans is already installed,
    // and its installed entry is kept. Only the condensed face is new.
    EXPECT_EQ(faces.size(), QJsonDocument::fromJson(installedOnly.out.toUtf8()).object()["faces"].toArray().size() + 1);
    for (const auto& value : faces) {
        const QJsonObject face = value.toObject();
        // The slash keeps a neighbouring folder whose name merely begins the same way from
        // counting as this one.
        const bool fromFolder = face["file"].toString().startsWith(folder + "/");
        EXPECT_EQ(face["installed"].toBool(), !fromFolder) << face["postScriptName"].toString().toStdString();
        EXPECT_EQ(fromFolder, face["postScriptName"].toString() == "DejaVuSansCondensed");
    }

    // A poster in the folder's face: identified as that face, from the folder.
    const QRawFont font(folder + "/DejaVuSansCondensed.ttf", 80);
    ASSERT_TRUE(font.isValid());
    QGlyphRun glyphs;
    glyphs.setRawFont(font);
    glyphs.setGlyphIndexes(font.glyphIndexesForString("Narrow Bridge"));
    QList<QPointF> positions;
    QPointF pen;
    // A glyph run needs a position for each glyph. Each glyph is placed at the sum of the advances
    // before it, without kerning: advances of 50, 40 and 45 would give positions 0, 50 and 90.
    for (const QPointF& advance : font.advancesForGlyphIndexes(glyphs.glyphIndexes())) {
        positions << pen;
        pen += advance;
    }
    glyphs.setPositions(positions);
    QImage image(700, 160, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    p.drawGlyphRun(QPointF(30, 110), glyphs);
    p.end();
    const QString poster = dir.filePath("condensed.png");
    ASSERT_TRUE(image.save(poster));
    const CliRun r = run({"identify", poster, "--text", "Narrow Bridge", "--json", "--top", "3", "--fonts", folder});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject best = QJsonDocument::fromJson(r.out.toUtf8()).object()["results"].toArray()[0].toObject();
    EXPECT_EQ(best["postScriptName"].toString(), "DejaVuSansCondensed");
    // The default of true makes a missing field fail the check; with the usual default of false it
    // would pass unnoticed.
    EXPECT_FALSE(best["installed"].toBool(true));
    EXPECT_TRUE(best["file"].toString().startsWith(folder + "/"));
}

// A folder that is missing or is a file stops the command with its message and exit code 2;
// bad files inside a folder are said and the good faces kept.
TEST(CliFontFolders, BadFolders) {
    QTemporaryDir dir;
    const QString file = dir.filePath("file.ttf");
    // Opening for writing creates an empty file, and the temporary QFile closes it at once. Its
    // contents do not matter: a path that is a file must be refused even with a font's extension.
    QFile(file).open(QIODevice::WriteOnly);
    const QString poster = writePoster(dir, true);
    const struct {
        QString folder;
        const char* message;
    } cases[] = {
        {dir.filePath("missing"), ": This folder does not exist."},
        {file, ": This is a file, not a folder."},
    };
    for (const auto& c : cases) {
        for (const QStringList& args : {QStringList{"fonts", "--fonts", c.folder},
                                        QStringList{"identify", poster, "--text", "A", "--fonts", c.folder}}) {
            const CliRun r = run(args);
            EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
            // The message must be the whole of standard error, and standard output must stay
            // empty, so the command stops before it prints a partial listing or result.
            EXPECT_EQ(r.err.trimmed(), "Font folder " + c.folder + c.message);
            EXPECT_TRUE(r.out.isEmpty());
        }
    }
    const QString mixed = dir.filePath("mixed");
    QDir().mkpath(mixed);
    // Copied under an unrelated name: the listing below must still show the PostScript name stored
    // in the font. Next to it goes a file that is not a font, which costs a message but not the
    // good face or the exit code of 0.
    ASSERT_TRUE(QFile::copy(QStringLiteral(GLYPHWICK_DEJAVU_DIR "/DejaVuSansCondensed.ttf"), mixed + "/a.ttf"));
    ASSERT_TRUE(QFile::copy(fixtures + "/fonts-bad/NotAFont.ttf", mixed + "/b.ttf"));
    const CliRun r = run({"fonts", "--fonts", mixed});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err.trimmed(), "Font folder " + mixed + ": 1 file is not a usable font.");
    EXPECT_TRUE(r.out.contains("DejaVuSansCondensed\t"));
}

TEST(CliRecognition, LinesCarryTheRecognisedTexts) {
    QTemporaryDir dir;
    const struct {
        const char* family;
        bool bold;
        bool lightOnDark;
        QStringList extra;
        QStringList texts;
    } cases[] = {
        {"DejaVu Sans", false, false, {}, {"Quiet Fox", "jumped 42"}},
        {"Liberation Serif", true, true, {}, {"Quiet Fox", "jumped 42"}},
        // Forced to the polarity the picture already has: the same reading.
        {"Liberation Sans", false, true, {"--light-on-dark"}, {"Quiet Fox", "jumped 42"}},
        {"DejaVu Sans", false, false, {"--no-ocr"}, {"", ""}},
        {"Liberation Serif", true, true, {"--no-ocr"}, {"", ""}},
    };
    for (const auto& c : cases) {
        const QString what = QStringLiteral("%1 %2 %3").arg(c.family).arg(c.lightOnDark ? "light" : "dark").arg(c.extra.join(' '));
        const QString poster = writeTextPoster(dir, c.family, c.bold, c.lightOnDark);
        const CliRun r = run(QStringList{"lines", poster, "--json"} + c.extra);
        ASSERT_EQ(r.exitCode, 0) << what.toStdString() << r.err.toStdString();
        const QJsonObject root = QJsonDocument::fromJson(r.out.toUtf8()).object();
        EXPECT_EQ(root["lightOnDark"].toBool(), c.lightOnDark) << what.toStdString();
        QStringList texts;
        for (const auto& line : root["lines"].toArray()) {
            EXPECT_TRUE(line.toObject()["text"].isString());
            texts << line.toObject()["text"].toString();
        }
        // With --no-ocr the lines are still found and each carries an empty string, so the list
        // has two entries in that case too.
        EXPECT_EQ(texts, c.texts) << what.toStdString();

        // The plain listing ends each line with its text.
        const CliRun plain = run(QStringList{"lines", poster} + c.extra);
        ASSERT_EQ(plain.exitCode, 0);
        const QStringList rows = plain.out.split('\n', Qt::SkipEmptyParts);
        // The plain listing starts with one row of its own before the lines, so line i is in row i
        // + 1. The rows are not trimmed: without recognition a row still ends with the two spaces
        // that come before the text.
        ASSERT_EQ(rows.size(), 1 + c.texts.size()) << plain.out.toStdString();
        for (qsizetype i = 0; i < c.texts.size(); ++i)
            EXPECT_TRUE(rows[i + 1].startsWith(QStringLiteral("line %1: ").arg(i + 1)) &&
                        rows[i + 1].endsWith("  " + c.texts[i]))
                << rows[i + 1].toStdString();
    }
}

TEST(CliRecognition, IdentifyWithoutTextScansTheRecognisedTexts) {
    QTemporaryDir dir;
    const QString poster = writeTextPoster(dir, "Liberation Serif", true);
    const CliRun r = run({"identify", poster, "--json", "--top", "5"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(r.out.toUtf8()).object();
    const QJsonArray lines = root["lines"].toArray();
    ASSERT_EQ(lines.size(), 2);
    // No --text was given, so these texts come from the recognition inside `identify`. The lines
    // must also be enabled, since the scan compares them without further input.
    EXPECT_EQ(lines[0].toObject()["text"].toString(), "Quiet Fox");
    EXPECT_EQ(lines[1].toObject()["text"].toString(), "jumped 42");
    EXPECT_TRUE(lines[0].toObject()["enabled"].toBool());
    EXPECT_TRUE(lines[1].toObject()["enabled"].toBool());
    const QJsonArray results = root["results"].toArray();
    ASSERT_EQ(results.size(), 5);
    EXPECT_EQ(results[0].toObject()["postScriptName"].toString(), "LiberationSerif-Bold");
    EXPECT_EQ(results[0].toObject()["perLine"].toArray().size(), 2);
    // The status is the model's end-of-scan message, whose seconds are the JSON's, to one decimal.
    const QString status = root["status"].toString();
    // The expected number is formatted from the JSON's seconds with one decimal, so 12.34 must
    // appear as "12.3 s". The test stays independent of how fast the machine is.
    EXPECT_TRUE(status.contains(QStringLiteral(" fonts compared in %1 s — best: Liberation Serif Bold (")
                                    .arg(root["seconds"].toDouble(), 0, 'f', 1)))
        << status.toStdString();
    EXPECT_TRUE(status.startsWith(QString::number(root["faces"].toInt()) + " fonts")) << status.toStdString();
}

TEST(CliRecognition, MissingModelsLeaveTheTextsEmptyAndSaySo) {
    QTemporaryDir dir;
    const QString poster = writeTextPoster(dir, "DejaVu Sans", false);
    const struct {
        const char* language;
        const char* message;
    } cases[] = {
        {"en_US.UTF-8", "Text recognition unavailable: its models are missing — type the lines' texts or run the "
                        "set-up again.\n"},
        {"fr_FR.UTF-8", "Reconnaissance du texte indisponible : ses modèles manquent — saisis le texte des lignes ou "
                        "relance l'installation.\n"},
    };
    for (const auto& c : cases) {
        // A models folder that does not exist, then one without the models.
        for (const QString& folder : {dir.filePath("nowhere"), dir.path()}) {
            // The second folder exists but holds just the poster, so a missing folder and a folder
            // without models must lead to the same message. Recognition is optional: the lines are
            // still listed with exit code 0, and the message goes to standard error so that the
            // JSON on standard output still parses.
            const CliRun r = run({"lines", poster, "--json"}, c.language, testFonts, {"GLYPHWICK_TESSDATA=" + folder});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_EQ(r.err, QString::fromUtf8(c.message));
            const QJsonArray lines = QJsonDocument::fromJson(r.out.toUtf8()).object()["lines"].toArray();
            ASSERT_EQ(lines.size(), 2);
            for (const auto& line : lines)
                EXPECT_EQ(line.toObject()["text"].toString(), "");
        }
    }
    // Without recognition nothing is missing.
    const CliRun r = run({"lines", poster, "--no-ocr"}, "en_US.UTF-8", testFonts, {"GLYPHWICK_TESSDATA=" + dir.path()});
    EXPECT_EQ(r.exitCode, 0);
    // With --no-ocr the models are not needed, so the same folder without models must produce no
    // message at all.
    EXPECT_EQ(r.err, "");
}

} // namespace

int main(int argc, char** argv) {
    // Test pictures are drawn with Qt's text rendering, which needs a GUI application object.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Set before the application object is created, because Qt reads its platform and fontconfig
    // its configuration as they start up. Set later, the posters could be drawn with the machine's
    // own fonts while the child process compares against the test faces.
    qputenv("FONTCONFIG_FILE", GLYPHWICK_FONTCONFIG_FILE);
    // The object must live until the tests have ended, as drawing text needs it. Qt and GoogleTest
    // each take their own options out of argc and argv, which is why the two can share one command
    // line.
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
