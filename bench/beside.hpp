#pragma once
// Files the benchmarks run (scripts, the tests' HTTPS feed), copied by the
// build next to the benchmark programs: found from the program's own path,
// so that neither a compiler cache that shortens the source paths nor a
// second clone of the tree changes where they are.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace lorv_bench {

inline std::filesystem::path beside_executable(std::string_view name) {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::path(".") : self.parent_path()) / name;
}

}  // namespace lorv_bench
