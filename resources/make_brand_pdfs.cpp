// Writes the brand artwork PDFs from their SVG sources (resources/*.svg), as vector pages the
// size of each SVG's view box. Run by the `brand_pdfs` target; the PDFs are committed.
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc % 2 != 1) {
        std::fprintf(stderr, "usage: make_brand_pdfs IN.svg OUT.pdf [IN.svg OUT.pdf ...]\n");
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        QSvgRenderer svg(QString::fromLocal8Bit(argv[i]));
        if (!svg.isValid()) {
            std::fprintf(stderr, "make_brand_pdfs: cannot read %s\n", argv[i]);
            return 1;
        }
        const QSizeF size = svg.viewBoxF().size();
        QPdfWriter pdf(QString::fromLocal8Bit(argv[i + 1]));
        pdf.setCreator(QStringLiteral("quorGlyphwick"));
        pdf.setResolution(72);
        pdf.setPageSize(QPageSize(size, QPageSize::Point));
        pdf.setPageMargins({0, 0, 0, 0});
        QPainter painter(&pdf);
        svg.render(&painter, QRectF(QPointF(0, 0), size));
        painter.end();
    }
    return 0;
}
