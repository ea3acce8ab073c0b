#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The catalogue of font faces a scan compares: the installed ones, read from fontconfig, and
// those of the font folders the user adds (engine/font_folders.h), in one order.
namespace MatchEngine {

// One font face. Equality and hashing use the four names only; `file` and `index` say where the
// face lives (fontconfig's index: face number, named instance in the high 16 bits).
struct Face {
    std::string postScriptName; // creates the font for rendering; keys a result's overlays
    std::string family;         // typographic family name (English where several languages exist)
    std::string style;          // style name within the family
    std::string fullName;       // the font's full name (English where several exist)
    std::string file;
    std::int64_t index = 0;
    bool installed = true; // false: read from a font folder, not installed

    friend bool operator==(const Face& a, const Face& b) {
        return a.postScriptName == b.postScriptName && a.family == b.family && a.style == b.style &&
               a.fullName == b.fullName;
    }
};

// fullName when not empty, else family + " " + style: the name shown, copied and filtered.
std::string displayName(const Face& face);

// A face with what places it in the catalogue's order and chooses between copies of it.
struct ListedFace {
    Face face;
    double weight = 0; // fontconfig's weight, width and slant
    double width = 0;
    int slant = 0;
    int formatRank = 0; // 0 for an OpenType/TrueType file, 1 for any other copy (Type 1, WOFF, ...)
};

// Every drawable face fontconfig lists, one per PostScript name (see `catalogueOf`), unordered.
// Bitmap-only faces and the bare pattern of a variable font are left out; its named instances
// are faces of their own, each under its own PostScript name.
std::vector<ListedFace> listInstalledFaces();

// One catalogue from several lists of faces (the installed ones first, then each font folder's):
// one face per PostScript name, taken from the first list that has it and within that list the
// OpenType/TrueType copy, then the first by file path and index; families sorted by code point
// of their NFC-normalised names and members ordered by fontconfig's weight, then width, then
// slant, then style name (then PostScript name, so that the order is total). Also refreshes the
// PostScript-name map that `locateFace` reads. Safe to call from any thread.
std::vector<Face> catalogueOf(const std::vector<std::span<const ListedFace>>& sources);

// The catalogue of the installed faces alone: catalogueOf({listInstalledFaces()}).
std::vector<Face> installedFaces();

// Where the face with this PostScript name lives, from the map built with the catalogue (first
// face wins; the catalogue is built on first use if needed). Absent when no installed face has
// that name: there is never a fall-back to another face.
struct FaceLocation {
    std::string file;
    std::int64_t index = 0;
};
std::optional<FaceLocation> locateFace(const std::string& postScriptName);

} // namespace MatchEngine

template <>
struct std::hash<MatchEngine::Face> {
    std::size_t operator()(const MatchEngine::Face& f) const noexcept;
};
