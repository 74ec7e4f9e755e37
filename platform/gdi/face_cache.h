// Inside the GDI module: the faces that fontconfig chose in earlier runs, kept
// in the user's cache folder so that a program's first frame needs no
// fontconfig at all.
//
// Reading fontconfig's configuration and caches is most of a start's work; the
// faces a program asks for are nearly always the same few. A choice is kept
// with the face file's time and size, and the whole cache with a stamp of
// everything that can change what fontconfig would choose: its settings in the
// environment, its configuration files and folders, the font folders and its
// own cache folders. A stamp that differs, or a face file that changed, and
// fontconfig is asked again.
#pragma once

#include "font_engine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace w16 {

// What a logical font asks fontconfig for: the parts of a LOGFONT that the
// match reads.
struct FaceRequest {
    std::string face; // ANSI, as the LOGFONT gives it
    std::string generic;
    int weight = 0;
    bool italic = false;

    bool operator==(const FaceRequest&) const = default;
};

struct CachedFace {
    FaceRequest request;
    FaceChoice choice;
    std::int64_t fileTime = 0; // nanoseconds since the epoch
    std::int64_t fileSize = 0;
};

struct FaceCacheContents {
    std::string stamp;
    std::vector<CachedFace> faces; // oldest first
};

// At most this many choices are kept: a program asks for a handful, and a
// file that only grew would cost every start a little more.
constexpr std::size_t kFaceCacheLimit = 64;

// The text of a cache file and back. Parsing is strict: anything malformed
// gives nothing, and the caller asks fontconfig.
std::optional<FaceCacheContents> ParseFaceCache(std::string_view text);
std::string FormatFaceCache(const FaceCacheContents& contents);

// The stamp of what fontconfig would read now.
std::string FontconfigStamp();

// The cache file: $XDG_CACHE_HOME/w16/faces, else ~/.cache/w16/faces; empty
// when neither can be told. W16_FACE_CACHE=0 turns the cache off.
std::string FaceCachePath();

// Reads the cache; nothing when it is missing, damaged or of another stamp.
std::optional<FaceCacheContents> LoadFaceCache(const std::string& path, const std::string& stamp);
// Writes the cache whole and renames it into place, so a reader never sees
// half of one. Failures are silent: the cache only saves time.
void SaveFaceCache(const std::string& path, const FaceCacheContents& contents);

// Whether the face file is still the one the choice was made with.
bool FaceFileUnchanged(const CachedFace& face);
// The face file's time and size now, into `face`; false when it is gone.
bool NoteFaceFile(CachedFace& face);

} // namespace w16
