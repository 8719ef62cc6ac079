// The application cache: the finished outline items with the daemon's
// application checksum they were built for, so the outline of an unchanged
// application table is shown without looking up every application's icon
// again. The file (~/.cache/briselx/com.halvorn.app.cache) is a property-list
// dictionary: "checksum" (data), "data" (the serialized items compressed with
// zlib at level 9) and "length" (the serialized length). It is written
// atomically with mode 0600.
//
// The file is outside input: a file that is not such a dictionary, a stated
// length beyond kMaxAppCacheLength or not matching the data, a stream that
// does not decompress, or items of the wrong shape are refused whole (and
// logged), never trusted for an allocation.
#pragma once

#include <QtCore/QByteArray>
#include <optional>
#include <string>

#include "hvappitems.h"

// The largest serialized item list a cache may state (a table of thousands
// of rules takes a few megabytes).
inline constexpr std::size_t kMaxAppCacheLength = 64u << 20;

struct HVAppCache {
    QByteArray checksum;
    HVAppItems items;
};

// The items as bytes (a binary property list: one dictionary per
// application with "appName", "icon" (the 16 by 16 image's ARGB bytes),
// "isStale" and "entries", one dictionary per rule with "realData",
// "user" and "IP").
std::string serializeAppItems(const HVAppItems& items);
// The items back; nullopt when the bytes are not a list of well-formed items.
std::optional<HVAppItems> deserializeAppItems(const std::string& bytes);

// Writes the cache dictionary of already compressed data atomically with
// mode 0600, making the folder when needed. False (logged) on failure.
bool saveCache(const QByteArray& checksum, const std::string& compressed,
               const std::string& realPath, std::size_t length);

// Serializes and compresses the items and writes the cache; logs "Failed to
// compress cache" and writes nothing when compression fails.
bool saveAppCache(const std::string& realPath, const QByteArray& checksum, const HVAppItems& items);

// The cache at realPath; nullopt when it is missing, has a length of 0, or is
// refused as above.
std::optional<HVAppCache> loadCacheAtPath(const std::string& realPath);
