#pragma once
// The desktop's shared MIME database as its files lay it out
// (`mime/globs2`, `mime/aliases`, `mime/subclasses`, `mime/generic-icons`
// under each data folder): which types a file's name gives, which types a
// type derives from, and which icon the desktop draws a type with. Read
// from the files on each call, so a type that a program installed since
// counts at once.

#include <filesystem>
#include <string>
#include <vector>

namespace lorv_core::platform::mime {

// The data folders, first wins: XDG_DATA_HOME (else ~/.local/share), then
// XDG_DATA_DIRS (else /usr/local/share and /usr/share); relative entries
// are left out.
std::vector<std::filesystem::path> data_dirs();

class Database {
public:
    // Reads the databases of `dirs`; a folder without one adds nothing.
    explicit Database(const std::vector<std::filesystem::path>& dirs);

    // Whether any folder held a database.
    bool found() const { return found_; }
    // Every type a glob of the database gives the file name (the last
    // component of `name`): all matches, whatever their weight, so a caller
    // asking "could this be X" hears of every type the desktop might pick.
    std::vector<std::string> types_of_name(std::string_view name) const;
    // The type itself (its canonical name when it is an alias) and every
    // type it derives from, nearest first, each once.
    std::vector<std::string> lineage(std::string_view type) const;
    // The generic icon of the type, empty when the database names none.
    std::string generic_icon(std::string_view type) const;

private:
    struct Glob {
        std::string type;
        std::string pattern;
        bool case_sensitive = false;
    };
    std::string canonical(std::string_view type) const;

    bool found_ = false;
    std::vector<Glob> globs_;
    std::vector<std::pair<std::string, std::string>> aliases_;
    std::vector<std::pair<std::string, std::string>> parents_;
    std::vector<std::pair<std::string, std::string>> icons_;
};

}  // namespace lorv_core::platform::mime
