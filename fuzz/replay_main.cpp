// The fuzz targets without libFuzzer: runs LLVMFuzzerTestOneInput once over
// the empty input and once over every file named on the command line or lying
// in a folder named there (sorted, so a failure names the same file each
// run). The test build links each target with this driver and replays its
// seeds, so that a target that no longer compiles or crashes on its own
// seeds fails the tests rather than the next fuzzing session.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

bool replay(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
        return false;
    }
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::fprintf(stderr, "replay: %s (%zu bytes)\n", file.c_str(), bytes.size());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        fs::path arg(argv[i]);
        if (!fs::is_directory(arg, ec)) {
            files.push_back(arg);
            continue;
        }
        for (const auto& entry : fs::recursive_directory_iterator(arg, ec))
            if (entry.is_regular_file()) files.push_back(entry.path());
        if (ec) {
            std::fprintf(stderr, "replay: cannot list %s: %s\n", argv[i], ec.message().c_str());
            return 1;
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "replay: no seeds given\n");
        return 1;
    }
    std::sort(files.begin(), files.end());
    static const std::uint8_t kNothing = 0;
    LLVMFuzzerTestOneInput(&kNothing, 0);
    std::size_t done = 0;
    for (const auto& f : files) {
        if (!replay(f)) return 1;
        ++done;
    }
    std::printf("replay: %zu inputs and the empty one ran clean\n", done);
    return 0;
}
