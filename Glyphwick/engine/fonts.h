#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/catalogue.h"

// FreeType's face record (FT_Face is a pointer to it), declared here so that users of fonts
// need not see FreeType's headers.
struct FT_FaceRec_;

// Font and text services on FreeType and HarfBuzz. A Font belongs to the thread that made it:
// each thread has its own FreeType library handle, so scan workers share no lock.
namespace MatchEngine {

// One glyph of a shaped line: glyph id and its pen position on the baseline, in 26.6 pixels.
struct PlacedGlyph {
    std::uint32_t glyph = 0;
    std::int64_t x = 0;        // pen x plus the glyph's x offset
    std::int64_t y = 0;        // the glyph's y offset (up)
    std::uint32_t cluster = 0; // byte offset in the text of the character(s) it draws
};

// A shaped single line: its glyphs and its typographic width (sum of advances) in 26.6 pixels.
struct GlyphRun {
    std::vector<PlacedGlyph> glyphs;
    std::int64_t width = 0;
};

class Font {
public:
    // The installed face with this PostScript name at `size` pixels (a point is a pixel of the
    // canvas); absent when no installed face has the name or its file cannot be read.
    static std::optional<Font> create(const std::string& postScriptName, double size);
    // The face in `file` at `index`, at `size` pixels; absent when it cannot be read.
    static std::optional<Font> fromFile(const std::string& file, std::int64_t index, double size);

    Font(Font&&) noexcept;
    Font& operator=(Font&&) noexcept;
    ~Font();

    double size() const;
    // One-line layout with the font's own advances and HarfBuzz's default features; with
    // `kerned` false, as renderers without OpenType layout place letters (each character's glyph
    // at its advance): no kerning (neither the kern table nor the OpenType pairs), no ligatures
    // and no contextual forms (the features kern, liga, clig and calt off). With `ligated` false
    // (and kerned), as renderers letter-space text: kerned, each letter its own glyph, without
    // the optional ligatures (liga, clig, dlig and hlig off) that would join "fi" into one.
    GlyphRun shape(std::string_view utf8, bool kerned = true, bool ligated = true) const;
    // Whether shape(text, true, false) can lay any text out otherwise than shape(text): the face's
    // layout tables name one of the optional ligature features (liga, clig, dlig, hlig), or it
    // has AAT substitutions (whose ligatures HarfBuzz maps those features onto) or Graphite
    // tables. False: a feature the face lacks selects no lookup, and turning it off changes
    // nothing.
    bool hasOptionalLigatures() const;
    // The FreeType face (an FT_Face), for the renderer; it belongs to the font.
    FT_FaceRec_* ftFace() const;

private:
    struct Impl;
    explicit Font(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// True only when the font has a glyph for every character (code point) of the UTF-8 text;
// false for an empty text or one that is not UTF-8.
bool fontCovers(const Font& font, std::string_view utf8);

} // namespace MatchEngine
