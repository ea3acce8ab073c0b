// How alike the best faces of each picture draw its text: the numbers behind the same-shapes
// threshold. Reads a run saved by `bench/accuracy --out RUN.json` (each picture's true lines and
// its ranked faces), draws the first N faces of each picture as groupSameShapes does (shear 0,
// fine size, resampled to each line's fine target size), and prints one tab-separated row per
// pair of faces: picture, both PostScript names, both families, the least intersection over union
// over the lines, the largest |ln| of their ink aspects' ratio, and their score difference.
// Usage: same_shapes_pairs RUN.json [N (default 12)] > pairs.tsv
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "engine/catalogue.h"
#include "engine/same_shapes.h"

namespace {

double packedOverlap(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
    std::int64_t both = 0, either = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        both += std::popcount(a[i] & b[i]);
        either += std::popcount(a[i] | b[i]);
    }
    return either == 0 ? 0.0 : double(both) / double(either);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: same_shapes_pairs RUN.json [N]\n");
        return 2;
    }
    const int top = argc > 2 ? std::atoi(argv[2]) : 12;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    std::unordered_map<std::string, MatchEngine::Face> faces;
    for (auto& f : MatchEngine::installedFaces())
        faces.emplace(f.postScriptName, f);
    const QJsonArray outcomes = QJsonDocument::fromJson(file.readAll()).array();
    std::printf("picture\ta\tb\tfamilyA\tfamilyB\tagreement\taspect\tscoreDiff\n");
    for (const auto& value : outcomes) {
        const QJsonObject outcome = value.toObject();
        std::vector<MatchEngine::RefLine> lines;
        for (const auto& l : outcome[QStringLiteral("item")].toObject()[QStringLiteral("lines")].toArray()) {
            const QJsonObject line = l.toObject();
            const QJsonArray box = line[QStringLiteral("box")].toArray();
            MatchEngine::RefLine ref;
            ref.mask.w = std::max(1, box[2].toInt());
            ref.mask.h = std::max(1, box[3].toInt());
            ref.text = line[QStringLiteral("text")].toString().toStdString();
            lines.push_back(ref);
        }
        std::vector<MatchEngine::Face> ranked;
        std::vector<double> scores;
        for (const auto& r : outcome[QStringLiteral("results")].toArray()) {
            const auto found = faces.find(r.toObject()[QStringLiteral("postScriptName")].toString().toStdString());
            if (found == faces.end() || int(ranked.size()) >= top)
                continue;
            ranked.push_back(found->second);
            scores.push_back(r.toObject()[QStringLiteral("score")].toDouble());
        }
        std::vector<MatchEngine::FaceShapes> shapes(ranked.size());
        tbb::parallel_for(std::size_t{0}, ranked.size(),
                          [&](std::size_t i) { shapes[i] = MatchEngine::drawShapes(ranked[i], lines); });
        const std::string picture = outcome[QStringLiteral("file")].toString().toStdString();
        for (std::size_t i = 0; i < ranked.size(); ++i)
            for (std::size_t j = i + 1; j < ranked.size(); ++j) {
                double agreement = 1, aspect = 0;
                bool drawn = !shapes[i].empty() && shapes[i].size() == shapes[j].size();
                for (std::size_t k = 0; drawn && k < shapes[i].size(); ++k) {
                    if (!shapes[i][k] || !shapes[j][k]) {
                        drawn = false;
                        break;
                    }
                    agreement = std::min(agreement, packedOverlap(shapes[i][k]->bits, shapes[j][k]->bits));
                    aspect = std::max(aspect, std::fabs(std::log(shapes[i][k]->aspect / shapes[j][k]->aspect)));
                }
                if (!drawn)
                    continue;
                std::printf("%s\t%s\t%s\t%s\t%s\t%.4f\t%.4f\t%.4f\n", picture.c_str(), ranked[i].postScriptName.c_str(),
                            ranked[j].postScriptName.c_str(), ranked[i].family.c_str(), ranked[j].family.c_str(),
                            agreement, aspect, std::fabs(scores[i] - scores[j]));
            }
    }
    return 0;
}
