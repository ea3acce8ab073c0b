#include "engine/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-aat.h>
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>

#include <cmath>
#include <iterator>

#include "engine/utf8.h"

namespace MatchEngine {
namespace {

// One FreeType library per thread: faces made on a thread belong to it, so workers never share
// FreeType state and need no lock.
struct ThreadLibrary {
    FT_Library library = nullptr;
    ThreadLibrary() {
        if (FT_Init_FreeType(&library) != 0)
            library = nullptr;
    }
    ~ThreadLibrary() {
        if (library)
            FT_Done_FreeType(library);
    }
    ThreadLibrary(const ThreadLibrary&) = delete;
    ThreadLibrary& operator=(const ThreadLibrary&) = delete;
};

} // namespace

// Made on a thread's first call and closed when the thread exits; null when FreeType could not
// start.
FT_Library threadFreeTypeLibrary() {
    thread_local ThreadLibrary holder;
    return holder.library;
}

struct Font::Impl {
    FT_Face face = nullptr;
    hb_font_t* hb = nullptr;
    double size = 0;

    // Either handle may be null, since `fromFile` drops a half-built Impl on failure. The HarfBuzz
    // font holds its own reference to the face, so both must be released.
    ~Impl() {
        if (hb)
            hb_font_destroy(hb);
        if (face)
            FT_Done_Face(face);
    }
};

// A moved-from Font has a null `impl_`: only assign to it or destroy it.
Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;
Font::~Font() = default;

std::optional<Font> Font::fromFile(const std::string& file, std::int64_t index, double size) {
    FT_Library library = threadFreeTypeLibrary();
    // `!(size > 0)` also rejects NaN; the index bound keeps the cast exact where FT_Long has 32
    // bits.
    if (!library || file.empty() || !(size > 0) || !std::isfinite(size) || index < 0 || index > 0x7FFFFFFF)
        return std::nullopt;
    auto impl = std::make_unique<Impl>();
    impl->size = size;
    if (FT_New_Face(library, file.c_str(), static_cast<FT_Long>(index), &impl->face) != 0) {
        impl->face = nullptr;
        return std::nullopt;
    }
    // Only outlines can be drawn at any size and sheared.
    if (!FT_IS_SCALABLE(impl->face))
        return std::nullopt;
    // A point is a pixel of the canvas: the em is `size` pixels.
    if (FT_Set_Char_Size(impl->face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64.0)), 72, 72) != 0)
        return std::nullopt;
    // HarfBuzz takes its scale from the face here, so the size must already be set.
    impl->hb = hb_ft_font_create_referenced(impl->face);
    if (!impl->hb)
        return std::nullopt;
    // Advances as the outlines are drawn: unhinted.
    hb_ft_font_set_load_flags(impl->hb, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    return Font(std::move(impl));
}

std::optional<Font> Font::create(const std::string& postScriptName, double size) {
    const auto location = locateFace(postScriptName);
    if (!location)
        return std::nullopt;
    return fromFile(location->file, location->index, size);
}

double Font::size() const { return impl_->size; }

FT_Face Font::ftFace() const { return impl_->face; }

bool fontCovers(const Font& font, std::string_view utf8) {
    const auto codePoints = decodeUtf8(utf8);
    if (!codePoints || codePoints->empty())
        return false;
    // Glyph 0 is the font's missing-glyph entry.
    for (char32_t c : *codePoints)
        if (FT_Get_Char_Index(font.ftFace(), c) == 0)
            return false;
    return true;
}

GlyphRun Font::shape(std::string_view utf8, bool kerned, bool ligated) const {
    GlyphRun run;
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, utf8.data(), static_cast<int>(utf8.size()), 0, static_cast<int>(utf8.size()));
    hb_buffer_guess_segment_properties(buffer);
    // Unkerned: as a renderer without OpenType layout places letters, each character's own glyph
    // at its advance: no kerning, and no ligatures or contextual forms either.
    static constexpr hb_tag_t plainOff[] = {HB_TAG('k', 'e', 'r', 'n'), HB_TAG('l', 'i', 'g', 'a'),
                                            HB_TAG('c', 'l', 'i', 'g'), HB_TAG('c', 'a', 'l', 't')};
    hb_feature_t plain[std::size(plainOff)];
    for (std::size_t i = 0; i < std::size(plainOff); ++i)
        plain[i] = {plainOff[i], 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
    // Letter-spaced: kerned, no optional ligatures, as letter-spacing renderers draw it.
    static constexpr hb_tag_t apartOff[] = {HB_TAG('l', 'i', 'g', 'a'), HB_TAG('c', 'l', 'i', 'g'),
                                            HB_TAG('d', 'l', 'i', 'g'), HB_TAG('h', 'l', 'i', 'g')};
    hb_feature_t apart[std::size(apartOff)];
    for (std::size_t i = 0; i < std::size(apartOff); ++i)
        apart[i] = {apartOff[i], 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
    if (!kerned)
        hb_shape(impl_->hb, buffer, plain, static_cast<unsigned>(std::size(plainOff)));
    else if (!ligated)
        hb_shape(impl_->hb, buffer, apart, static_cast<unsigned>(std::size(apartOff)));
    else
        hb_shape(impl_->hb, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    run.glyphs.reserve(count);
    std::int64_t pen = 0;
    for (unsigned i = 0; i < count; ++i) {
        run.glyphs.push_back({info[i].codepoint, pen + pos[i].x_offset, pos[i].y_offset, info[i].cluster});
        pen += pos[i].x_advance;
    }
    run.width = pen;
    hb_buffer_destroy(buffer);
    return run;
}

bool Font::hasOptionalLigatures() const {
    hb_face_t* face = hb_font_get_face(impl_->hb);
    if (hb_aat_layout_has_substitution(face))
        return true;
    // A Graphite face is shaped by its own rules, which may name features of their own by the
    // same tags.
    hb_blob_t* silf = hb_face_reference_table(face, HB_TAG('S', 'i', 'l', 'f'));
    const bool graphite = hb_blob_get_length(silf) > 0;
    hb_blob_destroy(silf);
    if (graphite)
        return true;
    // Both tables, as HarfBuzz's feature map looks a feature up in both.
    for (const hb_tag_t table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
        hb_tag_t tags[64];
        for (unsigned start = 0;; start += static_cast<unsigned>(std::size(tags))) {
            unsigned count = static_cast<unsigned>(std::size(tags));
            const unsigned total = hb_ot_layout_table_get_feature_tags(face, table, start, &count, tags);
            for (unsigned i = 0; i < count; ++i)
                if (tags[i] == HB_TAG('l', 'i', 'g', 'a') || tags[i] == HB_TAG('c', 'l', 'i', 'g') ||
                    tags[i] == HB_TAG('d', 'l', 'i', 'g') || tags[i] == HB_TAG('h', 'l', 'i', 'g'))
                    return true;
            if (start + count >= total || count == 0)
                break;
        }
    }
    return false;
}

} // namespace MatchEngine
