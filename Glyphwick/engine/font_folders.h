#pragma once

// Font folders: folders of fonts the user compares without installing them (designers keep
// licensed and downloaded families in folders, since installing thousands of faces clutters
// every application's font menu). A folder and its subfolders are read file by file as
// fontconfig reads installed fonts, so that a face is named and ordered the same either way; the
// faces then join the installed ones in `catalogueOf` (engine/catalogue.h). What was read is kept
// in a cache file per folder, keyed by each font file's path, size and modification time, so
// that reading a folder again costs a walk of its directories and no font parsing.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/catalogue.h"

namespace MatchEngine {

// Reading stops after this many entries (files and folders) of one folder tree: a wrong choice
// (a home folder, a whole disk) ends with the faces found so far instead of running for hours.
inline constexpr std::int64_t folderEntryLimit = 200000;
// Subfolders deeper than this are not entered.
inline constexpr int folderDepthLimit = 32;

// Why a folder gave no faces at all, when it is the folder itself that is wrong.
enum class FolderProblem {
    none,
    missing,    // nothing at that path
    notAFolder, // a file (or anything but a folder)
    unreadable, // a folder that cannot be opened (permissions)
};

struct FolderScan {
    FolderProblem problem = FolderProblem::none;
    // One face per PostScript name (the OpenType/TrueType copy, then the first by path and
    // index), each with installed = false, in the order of the files' paths.
    std::vector<ListedFace> faces;
    std::int64_t fontFiles = 0;        // files with a font file's name that were read
    std::int64_t unusableFiles = 0;    // of those, files that gave no face: broken, not a font, bitmap only
    std::int64_t unreadableEntries = 0; // subfolders and files that could not be opened or examined
    bool truncated = false;            // stopped at folderEntryLimit
    bool cancelled = false;            // stopped by the caller: the faces are incomplete
};

// Reads every font file under `folder` (symbolic links followed, each folder and file once, so
// that link loops end), using and refreshing the cache file in `cacheDir` (none when empty).
// `cancelled`, when given, is asked between files. At most `entryLimit` entries are looked at.
// Safe to call from any thread.
FolderScan scanFontFolder(const std::string& folder, const std::string& cacheDir,
                          const std::function<bool()>& cancelled = {}, std::int64_t entryLimit = folderEntryLimit);

// Whether a file name is one of a font file (by its extension, in any letter case): TrueType,
// OpenType, collections, WOFF, WOFF2, Type 1.
bool hasFontFileName(const std::string& name);

} // namespace MatchEngine
