/*
 * Turns a folder of font files into a list of faces, one per PostScript name. scanFontFolder
 * checks the folder, walks it for font files, and takes each file's faces from the folder's cache
 * when size and modification time still match, reading the file through fontconfig otherwise. The
 * cache keeps the faces as they were before duplicates are dropped, so a copy passed over in one
 * scan can be chosen in the next once its rival is gone. A cancelled scan returns before the cache
 * is written and before any face is handed out.
 */
#include "engine/font_folders.h"

#include <dirent.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fcfreetype.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "engine/catalogue_internal.h"

namespace MatchEngine {
namespace {

// ---- the cache: what each font file gave, by path, size and modification time -------------

struct CachedFile {
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    // May be empty: a file that gave no face is remembered as such and not opened again until its
    // size or time changes.
    std::vector<ListedFace> faces;
};
using FileCache = std::unordered_map<std::string, CachedFile>;

// Must match the first line of a cache file exactly. Change it whenever the records change in
// layout or meaning, or older caches with the same field counts would still be accepted.
constexpr const char* cacheMagic = "glyphwick font folder 1";

std::string cachePath(const std::string& cacheDir, const std::string& folder) {
    // FNV-1a over the folder's path names its cache file; the file also holds the path, so a
    // collision only costs a new reading.
    std::uint64_t hash = 14695981039346656037ULL;
    // The unsigned type keeps bytes above 127 from being sign-extended into the hash.
    for (unsigned char ch : folder)
        hash = (hash ^ ch) * 1099511628211ULL;
    // Sixteen hex digits, `.faces` and the terminator take 23 bytes.
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.faces", static_cast<unsigned long long>(hash));
    return cacheDir + "/" + name;
}

// Tabs, line breaks and backslashes written as \t, \n and \\, so that every field is one token.
std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Doubling the backslash keeps a name holding a backslash followed by t apart from one
        // holding a tab.
        if (ch == '\\')
            out += "\\\\";
        else if (ch == '\t')
            out += "\\t";
        else if (ch == '\n')
            out += "\\n";
        else
            out += ch;
    }
    return out;
}

// Reverses `escaped`. A lone backslash at the end, or an escape that `escaped` does not write,
// gives nothing, which makes readCache drop the whole cache.
std::optional<std::string> unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        if (text[i] == '\\')
            out += '\\';
        else if (text[i] == 't')
            out += '\t';
        else if (text[i] == 'n')
            out += '\n';
        else
            return std::nullopt;
    }
    return out;
}

// Splits at tabs and keeps empty fields, so an empty style name still holds its place. The parts
// point into the line and last only until it is overwritten.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == '\t') {
            parts.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// The whole text must be the number: `12x` or an empty field fails. On failure `value` may already
// have changed, so readCache gives up the cache rather than use it.
template <class Number>
bool parsed(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// to_chars writes the shortest text that reads back as the same value, whatever the locale, so
// weights and widths survive the cache unchanged.
template <class Number>
std::string written(Number value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

// The cache of `folder`, or an empty one when there is none or it is damaged in any way.
FileCache readCache(const std::string& file, const std::string& folder) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line) || line != cacheMagic || !std::getline(in, line) ||
        unescaped(line) != folder)
        return {};
    FileCache cache;
    CachedFile* current = nullptr;
    std::string currentPath;
    std::size_t expected = 0;
    while (std::getline(in, line)) {
        const auto f = fields(line);
        // A file record is accepted only once the previous file has all the faces it announced.
        if (f.size() == 5 && f[0] == "F" && (!current || current->faces.size() == expected)) {
            auto path = unescaped(f[1]);
            CachedFile entry;
            if (!path || !parsed(f[2], entry.size) || !parsed(f[3], entry.mtimeNs) || !parsed(f[4], expected))
                return {};
            currentPath = *path;
            // Pointers to elements of an unordered_map survive rehashing, so `current` stays good
            // while more files are added.
            current = &(cache[currentPath] = std::move(entry));
        } else if (f.size() == 10 && f[0] == "P" && current && current->faces.size() < expected) {
            ListedFace c;
            auto ps = unescaped(f[1]), family = unescaped(f[2]), style = unescaped(f[3]), full = unescaped(f[4]);
            if (!ps || !family || !style || !full || !parsed(f[5], c.face.index) || !parsed(f[6], c.weight) ||
                !parsed(f[7], c.width) || !parsed(f[8], c.slant) || !parsed(f[9], c.formatRank))
                return {};
            c.face.postScriptName = std::move(*ps);
            c.face.family = std::move(*family);
            c.face.style = std::move(*style);
            c.face.fullName = std::move(*full);
            c.face.file = currentPath;
            c.face.installed = false;
            current->faces.push_back(std::move(c));
        } else {
            return {};
        }
    }
    // The last file has no record after it to trigger the count check, so it is checked here.
    if (current && current->faces.size() != expected)
        return {};
    return cache;
}

// Written to a file of its own, then renamed over the old one: a reader never sees half a cache,
// and two programs writing at once leave one whole cache. Failures leave no cache, which only
// costs a new reading.
void writeCache(const std::string& file, const std::string& folder, const FileCache& cache) {
    // An error here is left to show itself when the temporary file fails to open.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), error);
    std::random_device random;
    // Sits beside the final file, since rename works only within one file system; the random
    // suffix keeps two writers apart.
    const std::string temporary = file + ".tmp" + written(random());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return;
        std::vector<const std::pair<const std::string, CachedFile>*> entries;
        for (const auto& entry : cache)
            entries.push_back(&entry);
        // The map has no fixed order; sorting by path makes equal caches give equal files.
        std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
        out << cacheMagic << '\n' << escaped(folder) << '\n';
        for (const auto* entry : entries) {
            const CachedFile& f = entry->second;
            out << "F\t" << escaped(entry->first) << '\t' << written(f.size) << '\t' << written(f.mtimeNs) << '\t'
                << written(f.faces.size()) << '\n';
            for (const ListedFace& c : f.faces)
                out << "P\t" << escaped(c.face.postScriptName) << '\t' << escaped(c.face.family) << '\t'
                    << escaped(c.face.style) << '\t' << escaped(c.face.fullName) << '\t' << written(c.face.index) << '\t'
                    << written(c.weight) << '\t' << written(c.width) << '\t' << written(c.slant) << '\t'
                    << written(c.formatRank) << '\n';
        }
        // Buffered bytes must go out before the stream is tested, or a full disk could go
        // unnoticed and a short file be renamed into place.
        out.flush();
        if (!out) {
            out.close();
            std::remove(temporary.c_str());
            return;
        }
    }
    if (std::rename(temporary.c_str(), file.c_str()) != 0)
        std::remove(temporary.c_str());
}

// ---- reading one font file ------------------------------------------------------------------

// Every drawable face of the file, as fontconfig would list it installed.
std::vector<ListedFace> readFontFile(const std::string& path) {
    std::vector<ListedFace> faces;
    FcFontSet* set = FcFontSetCreate();
    if (!set)
        return faces;
    {
        std::lock_guard lock(fontconfigMutex());
        // The -1 asks for every face and named instance in the file. The patterns join `set`,
        // which owns them until it is destroyed.
        if (fontconfigReady())
            FcFreeTypeQueryAll(reinterpret_cast<const FcChar8*>(path.c_str()), -1, nullptr, nullptr, set);
    }
    for (int i = 0; i < set->nfont; ++i) {
        if (auto c = listedFace(set->fonts[i])) {
            c->face.installed = false;
            faces.push_back(std::move(*c));
        }
    }
    FcFontSetDestroy(set);
    // The faces hold their own strings, so the set can be gone by now.
    nameInstances(faces);
    return faces;
}

// ---- walking the folder ---------------------------------------------------------------------

struct FontFile {
    std::string path;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
};

std::int64_t mtimeNs(const struct stat& st) {
    // 2 s and 5 ns give 2000000005.
    return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + std::int64_t(st.st_mtim.tv_nsec);
}

// The names in a folder, sorted (readdir's order is the file system's); absent when the folder
// cannot be opened.
std::optional<std::vector<std::string>> folderEntries(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        // A view into the directory entry, which the next readdir may overwrite; the name is
        // therefore copied into the list.
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

struct Walk {
    std::vector<FontFile> files;
    // Folders that would not open, plus entries on which stat failed.
    std::int64_t unreadable = 0;
    bool truncated = false;
    bool cancelled = false;
};

// Depth first, in name order. Folders and files are known by device and inode, so that a link
// back up the tree, or two links to one file, are followed once.
Walk walk(const std::string& root, const std::function<bool()>& cancelled, std::int64_t entryLimit) {
    Walk w;
    std::set<std::pair<dev_t, ino_t>> seen;
    struct stat st {};
    if (stat(root.c_str(), &st) != 0)
        return w;
    // Recording the root itself stops a link further down from leading back into it.
    seen.emplace(st.st_dev, st.st_ino);
    std::vector<std::pair<std::string, int>> pending{{root, 0}};
    std::int64_t entries = 0;
    while (!pending.empty()) {
        auto [folder, depth] = std::move(pending.back());
        pending.pop_back();
        const auto names = folderEntries(folder);
        if (!names) {
            ++w.unreadable;
            continue;
        }
        std::vector<std::pair<std::string, int>> subfolders;
        for (const std::string& name : *names) {
            // Each name counts, whether font, folder or neither. With a limit of 3, three names
            // pass and the fourth stops the walk, keeping the files found so far.
            if (++entries > entryLimit) {
                w.truncated = true;
                return w;
            }
            // Asked at every 256th name only, so a small folder may be walked without asking;
            // scanFontFolder asks again before each file.
            if ((entries & 255) == 0 && cancelled && cancelled()) {
                w.cancelled = true;
                return w;
            }
            std::string path = folder == "/" ? "/" + name : folder + "/" + name;
            if (stat(path.c_str(), &st) != 0) {
                ++w.unreadable; // a dangling link, or no permission to look
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                // Depth is tested before the folder is recorded as seen, so one found too deep can
                // still be entered through a shorter route. Files in a folder at the limit are
                // listed, but its subfolders are not entered.
                if (depth < folderDepthLimit && seen.emplace(st.st_dev, st.st_ino).second)
                    subfolders.emplace_back(std::move(path), depth + 1);
            } else if (S_ISREG(st.st_mode) && hasFontFileName(name) && seen.emplace(st.st_dev, st.st_ino).second) {
                // The name was tested before the inode was recorded, so a link without a font
                // extension does not keep the real file out.
                w.files.push_back({std::move(path), std::int64_t(st.st_size), mtimeNs(st)});
            }
        }
        // Pushed last first, so that subfolders are entered in name order.
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
            pending.push_back(std::move(*it));
    }
    return w;
}

} // namespace

// Goes by the last extension, ignoring ASCII case: `A.OTF` passes, `a.ttf.bak` does not, and
// neither does `.ttf`, whose only dot comes first.
bool hasFontFileName(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    std::string ext = name.substr(dot + 1);
    for (char& ch : ext)
        if (ch >= 'A' && ch <= 'Z')
            ch = char(ch - 'A' + 'a');
    static const std::set<std::string> known = {"ttf", "otf", "ttc", "otc", "woff", "woff2", "pfb", "pfa", "t1"};
    return known.count(ext) != 0;
}

// With `problem` set or `cancelled` true the result holds no faces, though a cancelled scan may
// carry counts. An empty `cacheDir` turns caching off, and an empty `cancelled` function means the
// scan cannot be stopped.
FolderScan scanFontFolder(const std::string& folder, const std::string& cacheDir,
                          const std::function<bool()>& cancelled, std::int64_t entryLimit) {
    FolderScan scan;
    struct stat st {};
    if (folder.empty()) {
        scan.problem = FolderProblem::missing;
        return scan;
    }
    if (stat(folder.c_str(), &st) != 0) {
        // ENOTDIR means that a part of the path leading to the folder is not itself a folder.
        scan.problem = errno == ENOENT || errno == ENOTDIR ? FolderProblem::missing : FolderProblem::unreadable;
        return scan;
    }
    if (!S_ISDIR(st.st_mode)) {
        scan.problem = FolderProblem::notAFolder;
        return scan;
    }
    // Reading lists the names; the execute right is needed to reach the entries behind them.
    if (access(folder.c_str(), R_OK | X_OK) != 0) {
        scan.problem = FolderProblem::unreadable;
        return scan;
    }

    Walk w = walk(folder, cancelled, entryLimit);
    scan.unreadableEntries = w.unreadable;
    scan.truncated = w.truncated;
    if (w.cancelled) {
        scan.cancelled = true;
        return scan;
    }

    const std::string cacheFile = cacheDir.empty() ? std::string() : cachePath(cacheDir, folder);
    FileCache cache = cacheFile.empty() ? FileCache() : readCache(cacheFile, folder);
    FileCache fresh;
    // Tells only of files read anew. Without any, `fresh` is a subset of `cache`, so a smaller
    // size is what shows that files have gone.
    bool changed = false;
    std::vector<ListedFace> all;
    for (const FontFile& file : w.files) {
        if (cancelled && cancelled()) {
            scan.cancelled = true;
            return scan;
        }
        ++scan.fontFiles;
        auto known = cache.find(file.path);
        CachedFile entry;
        if (known != cache.end() && known->second.size == file.size && known->second.mtimeNs == file.mtimeNs) {
            // Only the contents are moved: the entry stays in `cache`, whose size is still
            // compared below.
            entry = std::move(known->second);
        } else {
            entry = {file.size, file.mtimeNs, readFontFile(file.path)};
            changed = true;
        }
        if (entry.faces.empty())
            ++scan.unusableFiles;
        // Copied rather than moved, because the entry goes on into `fresh` with its faces intact.
        all.insert(all.end(), entry.faces.begin(), entry.faces.end());
        fresh.emplace(file.path, std::move(entry));
    }
    // Files gone since the last reading leave the cache too.
    if (!cacheFile.empty() && (changed || fresh.size() != cache.size()))
        writeCache(cacheFile, folder, fresh);

    // One face per PostScript name, chosen as among installed copies; the first by path stays
    // where it was found.
    std::unordered_map<std::string, std::size_t> chosen;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The index offered is the one the face gets if it is appended. For names A, B, A the map
        // holds A at 0 and B at 1, and the second A competes for place 0.
        auto [at, inserted] = chosen.try_emplace(all[i].face.postScriptName, scan.faces.size());
        if (inserted) {
            scan.faces.push_back(std::move(all[i]));
        } else if (preferredCopy(all[i], scan.faces[at->second])) {
            // The winner takes over the same place, so the index in `chosen` stays right.
            scan.faces[at->second] = std::move(all[i]);
        }
    }
    return scan;
}

} // namespace MatchEngine
