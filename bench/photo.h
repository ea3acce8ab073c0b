#pragma once

// The benchmarks' pictures of lettering: a clean poster, and the same poster as a photo (uneven
// light, soft letters, sensor noise, so that its PNG is about as large as a photo's).
#include <QColor>
#include <QFont>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cstdint>

inline const char* const posterTexts[] = {"Grand Opening", "Fresh Bread Daily", "Open 7 Days 8-20",
                                          "Quality Since 1984", "Welcome Friends"};

// A poster w x h of several lines of text, each about a tenth of the height.
inline bool writePoster(const QString& path, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull())
        return false;
    image.fill(QColor(245, 242, 235));
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(h / 12);
    p.setFont(font);
    p.setPen(QColor(20, 20, 30));
    int y = h / 6;
    for (const char* text : posterTexts) {
        p.drawText(w / 12, y, QString::fromLatin1(text));
        y += h / 6;
    }
    p.end();
    return image.save(path, "PNG");
}

// The same poster as a photo: warm paper lit from one corner, the lettering slightly soft, and
// sensor noise on every channel of every pixel (so the PNG is about as large as a photo's).
inline bool writePhoto(const QString& path, int w, int h, double degrees = 0) {
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull())
        return false;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Light falls off from the top-left corner by about a fifth.
            const double fall = 1.0 - 0.2 * (double(x) / w + double(y) / h) / 2.0;
            line[x] = qRgb(int(236 * fall), int(228 * fall), int(212 * fall));
        }
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(h / 12);
    p.setFont(font);
    p.setPen(QColor(38, 32, 40));
    // Turned lettering: the lines turned counter-clockwise about the picture's middle.
    p.translate(w / 2.0, h / 2.0);
    p.rotate(-degrees);
    p.translate(-w / 2.0, -h / 2.0);
    int y = h / 6;
    for (const char* text : posterTexts) {
        p.drawText(w / 12, y, QString::fromLatin1(text));
        y += h / 6;
    }
    p.end();
    std::uint32_t state = 12345;
    for (int row = 0; row < h; ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int x = 0; x < w; ++x) {
            auto noisy = [&](int v) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                // The sum of two small uniform draws: roughly bell-shaped, -14 ... +14.
                const int n = int(state & 15) + int((state >> 4) & 15) - 15;
                return std::clamp(v + n, 0, 255);
            };
            const QRgb c = line[x];
            line[x] = qRgb(noisy(qRed(c)), noisy(qGreen(c)), noisy(qBlue(c)));
        }
    }
    QImageWriter writer(path, "png");
    writer.setQuality(50); // a middle zlib level, as cameras' and editors' PNG exports use
    return writer.write(image.convertToFormat(QImage::Format_RGB888));
}
