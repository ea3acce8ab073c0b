// Writes the small committed pictures the decoding tests and the fuzz run start from: one per
// format in tests/fuzz/seeds, and the TIFF variants in tests/fixtures/tiff. Run once by hand
// (target make_test_pictures, argument: the tests folder); the tests only read the files.
//
// Every picture is 40 x 16: white on the left half, black on the right half, with a 4 x 4 block
// in the top-left corner (red in colour pictures, grey 128 in grey ones). In the RGBA TIFF,
// columns 10 to 19 are fully transparent.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>
#include <cstring>
#include <libheif/heif.h>
#include <memory>
#include <tiffio.h>
#include <vector>

namespace {

// The shared size of the raster pictures. gif(), heic() and tiffPage() loop over exactly W by H
// pixels instead of asking the image, so picture() has to keep this size. pdf() doesn't use these
// constants: its page repeats the same 5:2 shape in points, so a change here needs one there too.
constexpr int W = 40;
constexpr int H = 16;

// The one source image for the Qt formats, GIF and HEIC; pdf() and tiffPage() draw the same layout
// themselves. Only pure white, black and red are used, with no antialiasing, so gif() can match
// each pixel exactly against its palette.
QImage picture() {
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(W / 2, 0, W / 2, H, Qt::black);
    p.fillRect(0, 0, 4, 4, Qt::red);
    return image;
}

// A short write counts as failure. The folder must already exist, which main() sees to; nothing is
// printed on failure.
bool save(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The format is named explicitly instead of being taken from the extension. Quality -1 leaves the
// encoder's default, and the progressive flag only matters for JPEG.
bool saveQt(const QString& path, const QImage& image, const char* format, int quality = -1, bool progressive = false) {
    QImageWriter writer(path, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

// GIF with a four-colour palette; the LZW stream sends a clear code every 254 pixels so that
// every code stays 9 bits wide (valid GIF without a dictionary).
QByteArray gif(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QByteArray out("GIF89a");
    // GIF stores its 16-bit numbers low byte first: 40 becomes 0x28 0x00.
    auto word = [&](int v) { out.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    word(W);
    word(H);
    // In 0x81 the top bit announces a global table and the low three bits, 1, give its size as
    // 2^(1+1) = 4, so the palette below must keep exactly four entries. The two zeros are the
    // background index and the aspect ratio.
    out.append(char(0x81)).append('\0').append('\0'); // global table of 4 colours
    const QRgb palette[4] = {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(128, 128, 128)};
    for (QRgb c : palette)
        out.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    out.append(',');
    word(0);
    word(0);
    word(W);
    word(H);
    out.append('\0').append('\2'); // no local table; minimum code size 2
    std::vector<int> codes{4};
    int sinceClear = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const QRgb c = rgb.pixel(x, y);
            int index = 0;
            // The OR makes the pixel opaque, as qRgb() values are, so only the colour decides. The
            // search stops at index 3 without comparing it, so a colour that isn't in the palette
            // becomes grey.
            while (index < 3 && palette[index] != (c | 0xff000000u))
                ++index;
            codes.push_back(index);
            if (++sinceClear == 254) {
                codes.push_back(4);
                sinceClear = 0;
            }
        }
    codes.push_back(5);
    QByteArray data;
    unsigned acc = 0;
    int bits = 0;
    for (int code : codes) {
        acc |= unsigned(code) << bits;
        bits += 9;
        while (bits >= 8) {
            data.append(char(acc & 0xff));
            acc >>= 8;
            bits -= 8;
        }
    }
    // The last code rarely ends on a byte boundary; the leftover bits go out in one more byte,
    // padded with zeros at the top.
    if (bits > 0)
        data.append(char(acc & 0xff));
    // Each block's length has to fit its one-byte prefix, hence 255 at most: 725 bytes of data
    // become blocks of 255, 255 and 215.
    for (qsizetype i = 0; i < data.size(); i += 255) {
        const QByteArray block = data.mid(i, 255);
        out.append(char(block.size())).append(block);
    }
    // An empty block ends the image data, and the semicolon ends the file.
    out.append('\0').append(';');
    return out;
}

QByteArray pdf() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope matters: the painter and then the writer are destroyed at its end, which
        // completes the PDF before bytes is returned.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QSizeF(72, 28.8), QPageSize::Point)); // 1 x 0.4 inch
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dots per inch one painter unit is one point, so x = 36 is the middle of the
        // 72-point page. The red square's 7 units approximate 4 of 40 columns (7.2 points). The
        // white half is simply left unpainted.
        writer.setResolution(72);
        QPainter p(&writer);
        p.fillRect(QRectF(36, 0, 36, 28.8), Qt::black);
        p.fillRect(QRectF(0, 0, 7, 7), Qt::red);
    }
    return bytes;
}

// Callback for heif_context_write(), whose userdata is the QByteArray to fill. It appends, so data
// arriving in several pieces is kept in order.
heif_error heifWrite(heif_context*, const void* data, size_t size, void* userdata) {
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// Returns an empty array on any failure it checks, for instance when libheif has no HEVC encoder;
// main() tests for that before saving. The encoding is lossy, so decoded colours are only close to
// the originals.
QByteArray heic(const QImage& picture) {
    heif_init(nullptr);
    const std::unique_ptr<heif_context, void (*)(heif_context*)> ctx(heif_context_alloc(), heif_context_free);
    heif_encoder* rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(ctx.get(), heif_compression_HEVC, &rawEncoder).code != heif_error_Ok)
        return {};
    const std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoder(rawEncoder, heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder.get(), 50);
    const QImage source = picture.convertToFormat(QImage::Format_RGB888);
    heif_image* rawImage = nullptr;
    if (heif_image_create(W, H, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &rawImage).code != heif_error_Ok)
        return {};
    const std::unique_ptr<heif_image, void (*)(const heif_image*)> image(rawImage, heif_image_release);
    heif_image_add_plane(image.get(), heif_channel_interleaved, W, H, 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    // Rows are copied one at a time because the two images may pad them differently: a row holds
    // 40 x 3 = 120 bytes of pixels, while libheif chooses its own stride.
    for (int y = 0; y < H; ++y)
        std::memcpy(plane + y * stride, source.constScanLine(y), size_t(W * 3));
    if (heif_context_encode_image(ctx.get(), image.get(), encoder.get(), nullptr, nullptr).code != heif_error_Ok)
        return {};
    QByteArray bytes;
    heif_writer writer{1, &heifWrite};
    if (heif_context_write(ctx.get(), &writer, &bytes).code != heif_error_Ok)
        return {};
    return bytes;
}

// One TIFF directory of the 40 x 16 picture: `samples` samples of `bits` bits (grey, RGB or
// RGBA with unassociated alpha), LZW-compressed, several strips.
bool tiffPage(TIFF* tiff, int samples, int bits) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, W);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, H);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Four rows per strip split the 16 rows into four strips.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 4);
    // The fourth sample has to be declared as alpha. Unassociated means the colours aren't
    // multiplied by it, so the transparent columns still store white.
    if (samples == 4) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    const int bytesPerSample = bits / 8;
    std::vector<uint8_t> row(size_t(W * samples * bytesPerSample));
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const bool corner = x < 4 && y < 4;
            // Values are kept at 16 bits and reduced to their high byte for 8-bit files, so both
            // depths show the same shade: 0x8080 becomes 0x80, which is 128.
            const unsigned white = x < W / 2 ? 0xffff : 0;
            unsigned value[4] = {white, white, white, 0xffff};
            if (corner && samples >= 3)
                value[0] = 0xffff, value[1] = 0, value[2] = 0; // red
            else if (corner)
                value[0] = 0x8080; // grey 128
            if (samples == 4 && x >= 10 && x < W / 2)
                value[3] = 0; // transparent
            for (int s = 0; s < samples; ++s) {
                // Samples of a pixel lie side by side, matching PLANARCONFIG_CONTIG. With three
                // 16-bit samples, x = 5 and s = 2 give byte (15 + 2) * 2 = 34.
                uint8_t* at = row.data() + (x * samples + s) * bytesPerSample;
                if (bits == 16) {
                    // libtiff takes 16-bit samples in the machine's own byte order, so the value
                    // is copied unswapped.
                    const auto sample = uint16_t(value[s]);
                    std::memcpy(at, &sample, 2);
                } else
                    *at = uint8_t(value[s] >> 8);
            }
        }
        if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) < 0)
            return false;
    }
    // This closes the page and leaves the handle ready for another, which tiffFile() relies on for
    // its second page.
    return TIFFWriteDirectory(tiff) != 0;
}

bool tiffFile(const QString& path, int samples, int bits, bool secondPage = false) {
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    bool ok = tiffPage(tiff, samples, bits);
    if (ok && secondPage) // a second page of another size, all mid-grey
    {
        // Tags don't carry over from the finished page, so they're set afresh; without a
        // compression tag this page is stored uncompressed. Its 8 x 8 size and shade 100 tell it
        // apart from the first page, whose shades are 0, 128 and 255.
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 8);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 8);
        std::vector<uint8_t> row(8, 100);
        for (uint32_t y = 0; y < 8 && ok; ++y)
            ok = TIFFWriteScanline(tiff, row.data(), y, 0) >= 0;
        ok = ok && TIFFWriteDirectory(tiff) != 0;
    }
    // Reached after a failed write as well, so the handle is released either way.
    TIFFClose(tiff);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_test_pictures TESTS_FOLDER\n");
        return 2;
    }
    const QString tests = QFile::decodeName(argv[1]);
    const QString seeds = tests + QStringLiteral("/fuzz/seeds/");
    const QString tiffs = tests + QStringLiteral("/fixtures/tiff/");
    QDir().mkpath(seeds);
    QDir().mkpath(tiffs);
    const QImage image = picture();
    const QByteArray heicBytes = heic(image);
    // The chain stops at the first failure, leaving earlier files in place and later ones
    // unwritten. The HEIC bytes are made beforehand but tested here, so an encoder failure also
    // keeps the TIFFs from being written. Apart from saveQt(), the helpers print no message of
    // their own, and the exit code 1 reports the failure.
    const bool ok = saveQt(seeds + QStringLiteral("picture.png"), image, "png") &&
                    saveQt(seeds + QStringLiteral("picture.jpg"), image, "jpeg", 75) &&
                    saveQt(seeds + QStringLiteral("progressive.jpg"), image, "jpeg", 75, true) &&
                    saveQt(seeds + QStringLiteral("picture.bmp"), image, "bmp") &&
                    saveQt(seeds + QStringLiteral("picture.webp"), image, "webp", 60) &&
                    save(seeds + QStringLiteral("picture.gif"), gif(image)) &&
                    save(seeds + QStringLiteral("picture.pdf"), pdf()) && !heicBytes.isEmpty() &&
                    save(seeds + QStringLiteral("picture.heic"), heicBytes) &&
                    tiffFile(tiffs + QStringLiteral("grey8.tif"), 1, 8) &&
                    tiffFile(tiffs + QStringLiteral("grey16.tif"), 1, 16) &&
                    tiffFile(tiffs + QStringLiteral("rgb.tif"), 3, 8) &&
                    tiffFile(tiffs + QStringLiteral("rgba.tif"), 4, 8) &&
                    tiffFile(tiffs + QStringLiteral("rgb16.tif"), 3, 16) &&
                    tiffFile(tiffs + QStringLiteral("pages.tif"), 1, 8, true);
    return ok ? 0 : 1;
}
