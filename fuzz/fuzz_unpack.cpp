// Unpacking a downloaded update archive into its stage: whatever the
// archive holds, nothing lands outside the stage, no link inside it leads
// out of it, and no device or fifo is made.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "lorv_updater/verify.hpp"

namespace fs = std::filesystem;

namespace {

// A private folder holding only "release.tar.gz" and "stage".
struct Sandbox {
    fs::path root;
    Sandbox() {
        std::string templ = (fs::temp_directory_path() / "fuzz-unpack-XXXXXX").string();
        if (!::mkdtemp(templ.data())) std::abort();
        root = templ;
    }
    ~Sandbox() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

bool inside(const fs::path& p, const fs::path& dir) {
    auto rel = p.lexically_relative(dir);
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Sandbox box;
    fs::path archive = box.root / "release.tar.gz";
    fs::path stage = box.root / "stage";
    std::error_code ec;
    fs::remove_all(stage, ec);
    fs::create_directory(stage, ec);
    if (FILE* f = std::fopen(archive.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        std::abort();
    }
    (void)lorv_updater::extract_archive(archive, stage);
    for (const auto& e : fs::directory_iterator(box.root, ec))
        if (e.path() != archive && e.path() != stage) std::abort();
    fs::path into = fs::canonical(stage / lorv_updater::kUnpacked, ec);
    if (ec) return 0;
    for (auto it = fs::recursive_directory_iterator(into, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        auto st = it->symlink_status(ec);
        if (ec) break;
        if (!fs::is_regular_file(st) && !fs::is_directory(st) && !fs::is_symlink(st)) std::abort();
        if (!fs::is_symlink(st)) {
            if (st.permissions() != (st.permissions() & fs::perms::mask) ||
                (st.permissions() & (fs::perms::set_uid | fs::perms::set_gid)) != fs::perms::none)
                std::abort();
            continue;
        }
        // A link may dangle, but what it names must be inside the folder.
        fs::path target = fs::weakly_canonical(it->path(), ec);
        if (!ec && !inside(target, into)) std::abort();
        ec.clear();
    }
    return 0;
}
