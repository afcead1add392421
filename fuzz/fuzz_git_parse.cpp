// The parsers of git's output: status, patch text and log records never
// crash on any input, and keep their own bounds.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lorv_core/base/text.hpp"
#include "lorv_core/git/commit_log.hpp"
#include "lorv_core/git/diff.hpp"
#include "lorv_core/git/git.hpp"
#include "lorv_core/git/status.hpp"
#include "lorv_core/host/gitignore.hpp"

namespace git = lorv_core::git;
namespace text = lorv_core::base::text;

// The first byte picks the parser by its remainder modulo 6 and the rest is the text to parse. An
// abort marks a broken bound, while a parser that merely rejects its input passes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Without a first byte there is no selector to read, and size - 1 would wrap around.
    if (size == 0) return 0;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 6) {
        case 0: {
            auto st = git::status::parse_porcelain_v2(input);
            // The total may exceed the entries kept, since the list is capped, but can never be
            // less.
            if (st.entries.size() > git::status::kMaxEntries || st.total < st.entries.size()) std::abort();
            break;
        }
        case 1: {
            // Small budgets so that every truncation path is reached.
            git::diff::DiffParser p(7, 20, 3);
            git::LineSplitter splitter;
            auto feed = [&](std::string_view line) { p.push_line(line); };
            splitter.push(input, feed);
            splitter.finish(feed);
            std::size_t rows = 0;
            // Finishing gives up p, so the splitter must have handed over its last lines before
            // this.
            for (const auto& f : std::move(p).finish())
                for (const auto& h : f.hunks) rows += h.lines.size();
            // 20 is the second budget given to p, checked against the rows of all files and hunks
            // together.
            if (rows > 20) std::abort();
            break;
        }
        case 2: {
            auto log = git::log::parse_log(input);
            for (const auto& c : log.commits)
                if (c.subject.size() > 512 || c.body.size() > 8192 || !text::is_valid_utf8(c.subject)) std::abort();
            std::vector<git::log::LaneInput> lanes;
            // Each lane input points at the commit's own parents, so log must stay alive and
            // unchanged until push returns.
            for (const auto& c : log.commits) lanes.push_back({c.hash, &c.parents});
            git::log::LaneAlloc alloc;
            std::vector<git::log::GraphRow> rows;
            alloc.push(lanes, rows);
            for (const auto& r : rows)
                if (r.lane >= git::log::kMaxLanes) std::abort();
            break;
        }
        case 3: {
            // An odd length leaves the extra byte in the second half: 7 bytes split into 3 and 4.
            auto mid = input.size() / 2;
            (void)git::log::join_commit_files(input.substr(0, mid), input.substr(mid));
            break;
        }
        case 4: {
            (void)git::diff::parse_hunk_starts(input);
            (void)git::diff::parse_quoted_pair(input);
            (void)git::diff::unquote_path(input);
            if (!text::is_valid_utf8(git::diff::c_unescape(input))) std::abort();
            (void)git::diff::synthesize_added("f", input, 16);
            break;
        }
        case 5: {
            // The first line is the pattern text and the rest the path: "*.o\na.o" matches "a.o"
            // against "*.o". Without a newline the whole input is compiled and nothing is matched.
            auto nl = input.find('\n');
            auto m = lorv_core::host::gitignore::Matcher::compile(input.substr(0, nl));
            // The selector's top bit doubles as the flag: 5 gives false, 131 (also remainder 5)
            // gives true.
            if (nl != std::string_view::npos) (void)m.match(input.substr(nl + 1), (data[0] & 0x80) != 0);
            break;
        }
    }
    return 0;
}
