// The scanners of pane output on arbitrary bytes: none crashes, and each
// gives the same result whether the stream arrives whole or cut where the
// input says.
//
// Input layout: one byte of flags, one byte that picks up to 8 cut points
// (each taken from the following bytes as offsets into the stream), then the
// stream.

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "../tests/lorv_core/server/sniff/sniffer_replay.hpp"

namespace replay = lorv_testing::replay;

namespace {

template <class Run>
void check(std::string_view stream, const std::vector<std::size_t>& cuts, Run run) {
    if (!(run(replay::Chunks{stream}) == run(replay::cut(stream, cuts)))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::uint8_t flags = data[0];
    std::size_t ncuts = data[1] % 9;
    if (size < 2 + 2 * ncuts) return 0;
    std::string_view stream(reinterpret_cast<const char*>(data + 2 + 2 * ncuts), size - 2 - 2 * ncuts);
    std::vector<std::size_t> cuts;
    for (std::size_t k = 0; k < ncuts; ++k) {
        std::size_t at = (std::size_t{data[2 + 2 * k]} << 8 | data[3 + 2 * k]) % (stream.size() + 1);
        cuts.push_back(at);
    }
    std::sort(cuts.begin(), cuts.end());

    check(stream, cuts, replay::osc_bodies);
    check(stream, cuts, replay::osc_sniffer);
    // File media stay off: the fuzzer must not read or delete files.
    check(stream, cuts, [](const replay::Chunks& c) { return replay::graphics(c, false); });
    bool allow = flags & 1;
    check(stream, cuts, [allow](const replay::Chunks& c) { return replay::clipboard(c, allow); });
    bool controller = flags & 2;
    check(stream, cuts, [controller](const replay::Chunks& c) { return replay::filter(c, controller); });
    return 0;
}
