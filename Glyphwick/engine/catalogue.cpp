/*
 * Turns fontconfig's font list into a sorted catalogue with one face per PostScript name, and
 * answers lookups from such a name to a file and index. Patterns are copied into ListedFace
 * values, FreeType then supplies the names of named instances, and catalogueOf removes duplicates,
 * sorts, and publishes the lookup map. locateFace reads that map and triggers a build itself if
 * none has been published. One mutex covers the fontconfig listing and another the map pointer;
 * the two are not held together. A published map is not changed again, so it is searched without a
 * lock.
 */
#include "engine/catalogue.h"

#include "engine/catalogue_internal.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace MatchEngine {

std::mutex& fontconfigMutex() {
    static std::mutex mutex;
    return mutex;
}

// FcInit runs once per process and its outcome is remembered: after a failure every later call
// returns false without trying again.
bool fontconfigReady() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = FcInit() == FcTrue; });
    return ready;
}

namespace {

// --- Reading one pattern -------------------------------------------------------------------

std::vector<std::string> strings(FcPattern* pattern, const char* object) {
    std::vector<std::string> values;
    FcChar8* value = nullptr;
    // Values are numbered from 0 and the first index that does not match ends the loop, so an
    // absent property gives an empty vector. The pointer belongs to the pattern, which is why the
    // text is copied.
    for (int n = 0; FcPatternGetString(pattern, object, n, &value) == FcResultMatch; ++n)
        values.emplace_back(reinterpret_cast<const char*>(value));
    return values;
}

// A numeric property stored as a double or an integer; 0 when absent (or a range).
double number(FcPattern* pattern, const char* object) {
    double d = 0;
    if (FcPatternGetDouble(pattern, object, 0, &d) == FcResultMatch)
        return d;
    int i = 0;
    return FcPatternGetInteger(pattern, object, 0, &i) == FcResultMatch ? double(i) : 0.0;
}

// The hyphen is part of the test: "en" and "en-US" match, "eng" does not.
bool isEnglish(const std::string& lang) { return lang == "en" || lang.rfind("en-", 0) == 0; }

// fontconfig lists a name once per language it found. With several languages the first English
// value is taken, otherwise the first value. Returns the index into `values`, or -1 when empty.
int pickLocalized(const std::vector<std::string>& values, const std::vector<std::string>& langs) {
    if (values.empty())
        return -1;
    // With no languages at all the lambda is not called, so front() is not reached on an empty
    // vector. Languages {"ja", "en"} lead to index 1, while {"fr", "fr"} count as one language and
    // give index 0.
    const bool severalLanguages =
        std::any_of(langs.begin(), langs.end(), [&](const std::string& l) { return l != langs.front(); });
    // The two lists can differ in length, so the index is bounded by both.
    if (severalLanguages)
        for (std::size_t i = 0; i < values.size() && i < langs.size(); ++i)
            if (isEnglish(langs[i]))
                return static_cast<int>(i);
    return 0;
}

// Lower ranks are preferred. "A.TTF" is lowered to "ttf" and gives 0; "a.pfb" or a name without a
// dot gives 1. Only A-Z are lowered, so the locale has no influence.
int formatRank(const std::string& file) {
    const auto dot = file.rfind('.');
    if (dot == std::string::npos)
        return 1;
    std::string ext = file.substr(dot + 1);
    for (char& ch : ext)
        if (ch >= 'A' && ch <= 'Z')
            ch = char(ch - 'A' + 'a');
    return ext == "ttf" || ext == "otf" || ext == "ttc" || ext == "otc" ? 0 : 1;
}

} // namespace

// Gives nothing for bitmap fonts, for the pattern that stands for a variable font as a whole (its
// named instances are listed as patterns of their own), and for patterns lacking a file, a
// PostScript name or a family. An absent outline or variable flag does not exclude a face.
std::optional<ListedFace> listedFace(FcPattern* pattern) {
    FcBool flag = FcFalse;
    if (FcPatternGetBool(pattern, FC_OUTLINE, 0, &flag) == FcResultMatch && !flag)
        return std::nullopt;
    if (FcPatternGetBool(pattern, FC_VARIABLE, 0, &flag) == FcResultMatch && flag)
        return std::nullopt;
    const auto files = strings(pattern, FC_FILE);
    const auto psNames = strings(pattern, FC_POSTSCRIPT_NAME);
    if (files.empty() || files.front().empty() || psNames.empty() || psNames.front().empty())
        return std::nullopt;

    ListedFace c;
    c.face.postScriptName = psNames.front();
    c.face.file = files.front();
    // Stays 0 when the pattern has no index. The low 16 bits select the face within the file and
    // the bits above them the named instance, which nameInstances depends on.
    int index = 0;
    FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
    c.face.index = index;

    const auto families = strings(pattern, FC_FAMILY);
    const auto familyLangs = strings(pattern, FC_FAMILYLANG);
    const int family = pickLocalized(families, familyLangs);
    if (family < 0)
        return std::nullopt;
    c.face.family = families[std::size_t(family)];

    // The style in the family's language, so that the two names belong together.
    const auto styles = strings(pattern, FC_STYLE);
    const auto styleLangs = strings(pattern, FC_STYLELANG);
    int style = -1;
    // If the family was taken at index 1 of {"ja", "en"} and the styles are in {"en", "ja"}, style
    // 0 is chosen. The first match ends the loop; without one the style is picked independently
    // below.
    if (std::size_t(family) < familyLangs.size())
        for (std::size_t i = 0; i < styles.size() && i < styleLangs.size() && style < 0; ++i)
            if (styleLangs[i] == familyLangs[std::size_t(family)])
                style = int(i);
    if (style < 0)
        style = pickLocalized(styles, styleLangs);
    if (style >= 0)
        c.face.style = styles[std::size_t(style)];

    const auto fullNames = strings(pattern, FC_FULLNAME);
    const int full = pickLocalized(fullNames, strings(pattern, FC_FULLNAMELANG));
    if (full >= 0)
        c.face.fullName = fullNames[std::size_t(full)];

    c.weight = number(pattern, FC_WEIGHT);
    c.width = number(pattern, FC_WIDTH);
    FcPatternGetInteger(pattern, FC_SLANT, 0, &c.slant);
    c.formatRank = formatRank(c.face.file);
    return c;
}

namespace {

// Every pattern fontconfig lists, in its order, copied out under the lock.
std::vector<ListedFace> listCandidates() {
    // Held until the patterns have been read and destroyed, since their strings are fontconfig's
    // own memory.
    std::lock_guard lock(fontconfigMutex());
    if (!fontconfigReady())
        return {};
    FcPattern* all = FcPatternCreate();
    // The returned patterns carry only the properties named here, so one that listedFace reads
    // must be in this list or it would look absent. The null pointer ends the argument list.
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_POSTSCRIPT_NAME, FC_FAMILY, FC_FAMILYLANG,
                                            FC_STYLE, FC_STYLELANG, FC_FULLNAME, FC_FULLNAMELANG, FC_WEIGHT,
                                            FC_WIDTH, FC_SLANT, FC_OUTLINE, FC_VARIABLE, nullptr);
    std::vector<ListedFace> found;
    if (all && objects) {
        // A null configuration means the current one, and the empty pattern places no condition on
        // the fonts.
        if (FcFontSet* set = FcFontList(nullptr, all, objects)) {
            found.reserve(std::size_t(set->nfont));
            for (int i = 0; i < set->nfont; ++i)
                if (auto c = listedFace(set->fonts[i]))
                    found.push_back(std::move(*c));
            FcFontSetDestroy(set);
        }
    }
    if (objects)
        FcObjectSetDestroy(objects);
    if (all)
        FcPatternDestroy(all);
    return found;
}

// --- PostScript names of named instances -----------------------------------------------------

// The text of the face's name record `nameId` as ASCII, every other character as DEL (0x7F).
// Windows records are preferred (US English first), then Macintosh Roman ones.
std::optional<std::string> nameText(FT_Face face, FT_UInt nameId) {
    std::optional<std::string> best;
    // One worse than the lowest real rank, so the first usable record is accepted.
    int bestRank = 3;
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name;
        if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != nameId)
            continue;
        const bool windows = name.platform_id == TT_PLATFORM_MICROSOFT;
        const bool macRoman = name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN;
        const int rank = windows ? (name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 0 : 1) : 2;
        // Rank 2 is also given to records of other platforms, which the first half of this test
        // drops. Equal ranks keep the earlier record.
        if ((!windows && !macRoman) || rank >= bestRank)
            continue;
        std::string text;
        if (windows) {
            // Windows text is big-endian UTF-16: bytes 00 41 become "A", 30 42 become DEL. An odd
            // last byte is ignored.
            for (FT_UInt k = 0; k + 1 < name.string_len; k += 2)
                text += name.string[k] == 0 && name.string[k + 1] < 0x80 ? char(name.string[k + 1]) : '\x7F';
        } else {
            for (FT_UInt k = 0; k < name.string_len; ++k)
                text += name.string[k] < 0x80 ? char(name.string[k]) : '\x7F';
        }
        best = std::move(text);
        bestRank = rank;
    }
    return best;
}

// A PostScript name is printable ASCII without spaces.
std::optional<std::string> postScriptText(std::optional<std::string> text) {
    // DEL lies just above the accepted range, so a name with any character that nameText could not
    // express is rejected whole rather than shortened.
    if (!text || text->empty() ||
        !std::all_of(text->begin(), text->end(), [](char ch) { return ch >= 0x21 && ch <= 0x7E; }))
        return std::nullopt;
    return text;
}

// "Foo Sans" becomes "FooSans". When nothing is left the result is empty, which lets the caller
// move on to its next candidate name.
std::optional<std::string> lettersAndDigits(std::optional<std::string> text) {
    if (!text)
        return std::nullopt;
    std::string kept;
    for (char ch : *text)
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))
            kept += ch;
    return kept.empty() ? std::nullopt : std::optional(kept);
}

// A named instance's own PostScript name. FreeType gives it for most fonts, but some releases
// (2.12, Debian 12) give none when the font has no name 25 and its family name holds anything
// but A-Z, a-z, 0-9 (a space is enough); fontconfig then makes one name from the family for
// every instance of the font. In that case the instance's postScriptNameID record is read, or
// the name is made as Adobe's TN 5902 says: prefix (name 25, else 16, else 1) reduced to letters
// and digits, "-", the instance's subfamily name reduced the same way.
std::optional<std::string> namedInstancePostScriptName(FT_Library library, const Face& face) {
    // The whole index is passed, instance bits included, so that FreeType opens the instance and
    // not just the font's default.
    FT_Face ft = nullptr;
    if (FT_New_Face(library, face.file.c_str(), static_cast<FT_Long>(face.index), &ft) != 0)
        return std::nullopt;
    std::optional<std::string> result;
    // The string belongs to the face; assigning it to the result copies it before FT_Done_Face.
    if (const char* own = FT_Get_Postscript_Name(ft); own && *own) {
        result = own;
    } else {
        FT_MM_Var* mm = nullptr;
        // Instances count from 1 in the index but from 0 in the table: 0x30000 gives 3 - 1 = 2. A
        // plain face gives -1, which must be tested before the unsigned cast below.
        const long instance = (face.index >> 16) - 1;
        if (FT_Get_MM_Var(ft, &mm) == 0) {
            if (instance >= 0 && FT_UInt(instance) < mm->num_namedstyles) {
                const FT_Var_Named_Style& style = mm->namedstyle[instance];
                // Other values, such as 0xFFFF for "no name", do not refer to a PostScript name
                // record and lead to the made name.
                if (style.psid == 6 || (style.psid > 255 && style.psid < 32768))
                    result = postScriptText(nameText(ft, style.psid));
                if (!result) {
                    auto prefix = lettersAndDigits(nameText(ft, TT_NAME_ID_VARIATIONS_PREFIX));
                    if (!prefix)
                        prefix = lettersAndDigits(nameText(ft, TT_NAME_ID_TYPOGRAPHIC_FAMILY));
                    if (!prefix)
                        prefix = lettersAndDigits(nameText(ft, TT_NAME_ID_FONT_FAMILY));
                    const auto subfamily = lettersAndDigits(nameText(ft, style.strid));
                    // "Foo Sans" and "Semi Bold" give "FooSans-SemiBold". If either part is
                    // missing there is no result and the caller keeps fontconfig's name.
                    if (prefix && subfamily)
                        result = *prefix + "-" + *subfamily;
                }
            }
            FT_Done_MM_Var(library, mm);
        }
    }
    FT_Done_Face(ft);
    return result;
}

} // namespace

// Has to run before catalogueOf, which would otherwise merge instances that share one made-up name
// into a single face. Names stay as they are if FreeType cannot start, and it is not started when
// the list holds no named instance.
void nameInstances(std::vector<ListedFace>& faces) {
    if (std::none_of(faces.begin(), faces.end(), [](const ListedFace& c) { return (c.face.index >> 16) != 0; }))
        return;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return;
    for (auto& c : faces)
        if ((c.face.index >> 16) != 0)
            if (auto name = namedInstancePostScriptName(library, c.face))
                c.face.postScriptName = std::move(*name);
    FT_Done_FreeType(library);
}

namespace {

// --- Order and the name map ------------------------------------------------------------------

// The family name in NFC as UTF-8, whose byte order is the code point order.
std::string nfc(const std::string& utf8) {
    // Composed and decomposed spellings of an accented letter get the same key. Every failure
    // returns the input unchanged, so a malformed name still sorts, by its raw bytes.
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* normalizer = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status))
        return utf8;
    int32_t length16 = 0;
    status = U_ZERO_ERROR;
    u_strFromUTF8(nullptr, 0, &length16, utf8.data(), int32_t(utf8.size()), &status);
    // The call above only measures, so a buffer overflow is its expected outcome; other errors
    // mean the bytes are not valid UTF-8.
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return utf8;
    std::u16string source(std::size_t(length16), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8(source.data(), length16, nullptr, utf8.data(), int32_t(utf8.size()), &status);
    if (U_FAILURE(status))
        return utf8;
    // NFC lengthens UTF-16 text at most threefold, so 10 units get a buffer of 31 and no measuring
    // call is needed.
    std::u16string normal(source.size() * 3 + 1, u'\0');
    const int32_t normalLength = unorm2_normalize(normalizer, source.data(), length16, normal.data(),
                                                  int32_t(normal.size()), &status);
    if (U_FAILURE(status))
        return utf8;
    int32_t length8 = 0;
    u_strToUTF8(nullptr, 0, &length8, normal.data(), normalLength, &status);
    // The measuring call leaves an overflow error behind, and ICU functions do nothing when they
    // are handed a failed status.
    status = U_ZERO_ERROR;
    std::string result(std::size_t(length8), '\0');
    u_strToUTF8(result.data(), length8, nullptr, normal.data(), normalLength, &status);
    return U_FAILURE(status) ? utf8 : result;
}

using LocationMap = std::unordered_map<std::string, FaceLocation>;

std::mutex& mapMutex() {
    static std::mutex mutex;
    return mutex;
}

// Null until the first publish. The reference may be used only while mapMutex is held.
std::shared_ptr<const LocationMap>& publishedMap() {
    static std::shared_ptr<const LocationMap> map;
    return map;
}

// The returned copy keeps its map alive even if another thread publishes a new one during the
// search.
std::shared_ptr<const LocationMap> currentMap() {
    std::lock_guard lock(mapMutex());
    return publishedMap();
}

// The map is filled before the lock is taken, so readers see either the old map or the complete
// new one.
void publish(const std::vector<Face>& faces) {
    auto map = std::make_shared<LocationMap>();
    for (const auto& face : faces)
        map->emplace(face.postScriptName, FaceLocation{face.file, face.index}); // the first face wins
    std::shared_ptr<const LocationMap> frozen = std::move(map);
    std::lock_guard lock(mapMutex());
    publishedMap() = std::move(frozen);
}

} // namespace

std::string displayName(const Face& face) {
    return face.fullName.empty() ? face.family + " " + face.style : face.fullName;
}

// Format outweighs path: "/z/a.ttf" (rank 0) is preferred to "/a/a.pfb" (rank 1). Path and index
// decide only between equal ranks.
bool preferredCopy(const ListedFace& a, const ListedFace& b) {
    return std::tie(a.formatRank, a.face.file, a.face.index) < std::tie(b.formatRank, b.face.file, b.face.index);
}

std::vector<ListedFace> listInstalledFaces() {
    std::vector<ListedFace> listed = listCandidates();
    nameInstances(listed);
    return listed;
}

// Sources come in order of priority and must outlive the call, which works with pointers into
// them. Each call also replaces the map that locateFace searches, even when the sources are empty.
std::vector<Face> catalogueOf(const std::vector<std::span<const ListedFace>>& sources) {
    // One face per PostScript name: the first source that has it, then within it the
    // OpenType/TrueType copy, then the first by file path and index (fontconfig's list order
    // follows its hash table, not the folders).
    struct Chosen {
        std::size_t source;
        const ListedFace* c;
    };
    std::unordered_map<std::string, Chosen> chosen;
    for (std::size_t s = 0; s < sources.size(); ++s) {
        for (const ListedFace& c : sources[s]) {
            auto [at, inserted] = chosen.try_emplace(c.face.postScriptName, Chosen{s, &c});
            const ListedFace& kept = *at->second.c;
            // A name already taken from an earlier source is left alone: a Type 1 copy in source 0
            // stays although source 1 has an OpenType one.
            if (!inserted && at->second.source == s && preferredCopy(c, kept))
                at->second.c = &c;
        }
    }

    struct Keyed {
        std::string familyKey;
        const ListedFace* c;
    };
    // Normalising is done once per distinct family spelling, not once per face.
    std::unordered_map<std::string, std::string> familyKeys;
    std::vector<Keyed> keyed;
    keyed.reserve(chosen.size());
    for (const auto& [name, pick] : chosen) {
        const ListedFace& c = *pick.c;
        auto [key, fresh] = familyKeys.try_emplace(c.face.family);
        if (fresh)
            key->second = nfc(c.face.family);
        keyed.push_back({key->second, &c});
    }
    // The hash map yields its entries in no fixed order. The PostScript name, unique by now, comes
    // last in the comparison and settles every tie, so equal input gives an equal order. Weight
    // precedes slant: a regular italic sorts before a bold upright of the same family and width.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return std::tie(a.familyKey, a.c->face.family, a.c->weight, a.c->width, a.c->slant, a.c->face.style,
                        a.c->face.postScriptName) < std::tie(b.familyKey, b.c->face.family, b.c->weight,
                                                            b.c->width, b.c->slant, b.c->face.style,
                                                            b.c->face.postScriptName);
    });

    std::vector<Face> faces;
    faces.reserve(keyed.size());
    for (const auto& k : keyed)
        faces.push_back(k.c->face);
    publish(faces);
    return faces;
}

std::vector<Face> installedFaces() {
    // Kept in a named variable because catalogueOf receives only a span over it.
    const std::vector<ListedFace> listed = listInstalledFaces();
    return catalogueOf({listed});
}

// A name absent from the published map gives nothing and does not cause a new listing, so a font
// installed later is found only after the catalogue is built again.
std::optional<FaceLocation> locateFace(const std::string& postScriptName) {
    auto map = currentMap();
    if (!map) {
        static std::once_flag firstBuild;
        // Threads arriving during the first build wait here and then read its map. The inner check
        // skips the build if a map was published in the meantime. installedFaces must not call
        // locateFace, which would enter this same flag again.
        std::call_once(firstBuild, [] {
            if (!currentMap())
                installedFaces();
        });
        map = currentMap();
    }
    if (!map)
        return std::nullopt;
    const auto found = map->find(postScriptName);
    if (found == map->end())
        return std::nullopt;
    return found->second;
}

} // namespace MatchEngine

// File and index take no part, so faces differing only there share a hash. Faces that compare
// equal must agree in these four strings, or hashed containers would miss them.
std::size_t std::hash<MatchEngine::Face>::operator()(const MatchEngine::Face& f) const noexcept {
    const std::hash<std::string> h;
    std::size_t seed = 0;
    // The running seed is shifted into each step, so the order of the strings matters and swapping
    // family and style normally changes the result.
    for (const std::string* s : {&f.postScriptName, &f.family, &f.style, &f.fullName})
        seed ^= h(*s) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
