#pragma once
// Files compiled into a program (cmake/EmbedTree.cmake): a table of paths
// and bytes, sorted by path, read without touching the file system.

#include <cstddef>
#include <span>
#include <string_view>

namespace lorv::embedded {

struct File {
    const char* path;
    const unsigned char* data;
    std::size_t size;

    std::string_view bytes() const { return {reinterpret_cast<const char*>(data), size}; }
};

// The file at exactly `path` in a table, or null.
inline const File* find_file(std::span<const File> files, std::string_view path) {
    for (const File& f : files)
        if (f.path && path == f.path) return &f;
    return nullptr;
}

}  // namespace lorv::embedded
