// gui_probe: the measuring end of the side-by-side terminal benchmark
// (bench/gui/run). Each verb does one thing on the X display named by
// DISPLAY, or on this machine's processes, and prints its result on one line.

#include <fmt/format.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "floor_window.hpp"
#include "measure.hpp"
#include "png_out.hpp"
#include "proc_tree.hpp"
#include "text_files.hpp"
#include "x_screen.hpp"

namespace {

using namespace gui_probe;
using Args = std::vector<std::string>;

std::optional<long> number(const std::string& s) {
    long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Every verb: its arguments after the verb; the exit status.
struct Verb {
    const char* usage;
    std::size_t arg_count;
    bool needs_display;
    std::function<int(Desktop*, const std::vector<long>&, const Args&)> run;
};

int fail(const std::string& message) {
    std::fprintf(stderr, "gui_probe: %s\n", message.c_str());
    return 1;
}

// The terminal's window: polled every 50 ms until `timeout_ms`.
int find_window(Desktop* s, const std::vector<long>& n, const Args&) {
    const auto end = Clock::now() + Millis(n[1]);
    while (Clock::now() < end) {
        if (auto w = s->find_window(process_tree(static_cast<int>(n[0]), false))) {
            std::printf("%lu\n", *w);
            return 0;
        }
        std::this_thread::sleep_for(Millis(50));
    }
    return fail(fmt::format("no window of process {} within {} ms", n[0], n[1]));
}

int place(Desktop* s, const std::vector<long>& n, const Args&) {
    const Rect want{int(n[1]), int(n[2]), int(n[3]), int(n[4])};
    const auto end = Clock::now() + Millis(5000);
    // A terminal may resize itself to whole cells or size hints once after
    // mapping; the request is repeated until the frame holds.
    while (Clock::now() < end) {
        s->place(Window(n[0]), want);
        std::this_thread::sleep_for(Millis(200));
        auto r = s->frame(Window(n[0]));
        if (!r) return fail("the window is gone");
        if (r->x == want.x && r->y == want.y && r->w == want.w && r->h == want.h) {
            std::printf("%d %d %d %d\n", r->x, r->y, r->w, r->h);
            return 0;
        }
    }
    auto r = s->frame(Window(n[0]));
    if (!r) return fail("the window is gone");
    // Reported, not fatal: the table notes a terminal that kept its own size.
    std::printf("%d %d %d %d\n", r->x, r->y, r->w, r->h);
    return 0;
}

int settle_verb(Desktop* s, const std::vector<long>& n, const Args&) {
    bool ok = settle(*s, Window(n[0]), Millis(n[1]), Millis(n[2]));
    std::printf("%s\n", ok ? "settled" : "still-changing");
    return 0;
}

int shot(Desktop* s, const std::vector<long>& n, const Args& a) {
    auto r = s->frame(Window(n[0]));
    Image img;
    if (!r || !s->capture(*r, img)) return fail("cannot read the window's pixels");
    if (!write_png(img, a[1])) return fail("cannot write " + a[1]);
    return 0;
}

// Every sample in order, one a line, into `file`; "P50 P99 SAMPLES MISSES"
// in milliseconds, or "none MISSES" when no press changed a pixel.
int report_latency(const LatencyResult& r, const std::string& file) {
    if (std::FILE* f = std::fopen(file.c_str(), "w")) {
        for (double ms : r.samples_ms) std::fprintf(f, "%.3f\n", ms);
        std::fclose(f);
    }
    if (r.samples_ms.empty())
        std::printf("none %d\n", r.misses);
    else
        std::printf("%.3f %.3f %zu %d\n", percentile(r.samples_ms, 0.5), percentile(r.samples_ms, 0.99),
                    r.samples_ms.size(), r.misses);
    return 0;
}

// Key press to the first changed pixel, into SAMPLES_FILE.
int latency(Desktop* s, const std::vector<long>& n, const Args& a) {
    LatencyOptions o;
    o.samples = int(n[1]);
    o.per_key_deadline = Millis(n[2]);
    return report_latency(key_to_pixel(*s, Window(n[0]), o), a[3]);
}

// "P50 P99 SAMPLES" of the samples in FILE (one a line in milliseconds,
// those of several latency runs pooled), or "none" when it holds none.
int percentiles(Desktop*, const std::vector<long>&, const Args& a) {
    std::FILE* f = std::fopen(a[0].c_str(), "r");
    if (!f) return fail("cannot read " + a[0]);
    std::vector<double> samples;
    for (double ms = 0; std::fscanf(f, "%lf", &ms) == 1;) samples.push_back(ms);
    std::fclose(f);
    if (samples.empty())
        std::printf("none\n");
    else
        std::printf("%.3f %.3f %zu\n", percentile(samples, 0.5), percentile(samples, 0.99), samples.size());
    return 0;
}

// "PERCENT WAKEUPS" of the process trees (shells left out) rooted at PIDS
// (comma-separated: a terminal and a server it does not parent) over SECONDS
// of wall time: the processor time in percent of one processor, and the
// voluntary context switches of all their threads per second. The threads
// that woke go to THREADS_FILE ("-" for none), most wake-ups first.
int idle(Desktop*, const std::vector<long>& n, const Args& a) {
    std::set<int> tree;
    for (std::string_view rest = a[0]; !rest.empty();) {
        const auto comma = rest.find(',');
        auto pid = number(std::string(rest.substr(0, comma)));
        if (!pid) return fail("not a process id list: " + a[0]);
        tree.merge(process_tree(int(*pid), true));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    const auto before = cpu_ticks(tree);
    const auto switches_before = voluntary_switches(tree);
    const auto started = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(n[1]));
    const auto after = cpu_ticks(tree);
    const auto switches_after = voluntary_switches(tree);
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    if (!before || !after) return fail(fmt::format("cannot read the processor time of {}", a[0]));
    std::vector<std::pair<long long, std::string>> woke;
    long long total = 0;
    for (const auto& [thread, count] : switches_after) {
        // A thread started meanwhile counts from zero.
        const auto it = switches_before.find(thread);
        const long long d = count - (it == switches_before.end() ? 0 : it->second);
        total += d;
        if (d > 0) woke.emplace_back(d, thread);
    }
    if (a[2] != "-") {
        std::ranges::sort(woke, std::greater{});
        std::FILE* f = std::fopen(a[2].c_str(), "w");
        if (!f) return fail("cannot write " + a[2]);
        for (const auto& [count, thread] : woke) std::fprintf(f, "%8.2f/s %s\n", double(count) / wall, thread.c_str());
        std::fclose(f);
    }
    const double used = double(*after - *before) / double(::sysconf(_SC_CLK_TCK));
    std::printf("%.3f %.2f\n", 100.0 * used / wall, double(total) / wall);
    return 0;
}

// Clicks alternating between two points, each pressed to the first change
// of the window right of and below (PANE_X, PANE_Y), as `latency` reports.
int click_switch(Desktop* s, const std::vector<long>& n, const Args& a) {
    LatencyOptions o;
    o.samples = int(n[7]);
    o.per_key_deadline = Millis(n[8]);
    return report_latency(click_to_pane_change(*s, Window(n[0]), Spot{int(n[1]), int(n[2])}, Spot{int(n[3]), int(n[4])},
                                               Spot{int(n[5]), int(n[6])}, o),
                          a[9]);
}

// A chord such as "ctrl+shift+t" (or one key, "a") pressed SAMPLES times,
// each timed to the first change of the rectangle (window coordinates); the
// first press is not counted, as `latency`'s.
int chord_switch(Desktop* s, const std::vector<long>& n, const Args& a) {
    std::vector<unsigned long> syms;
    static const std::map<std::string, std::string> modifiers{
        {"ctrl", "Control_L"}, {"shift", "Shift_L"}, {"alt", "Alt_L"}, {"super", "Super_L"}};
    std::size_t from = 0;
    while (from <= a[1].size()) {
        const std::size_t plus = std::min(a[1].find('+', from), a[1].size());
        std::string name = a[1].substr(from, plus - from);
        if (auto m = modifiers.find(name); m != modifiers.end()) name = m->second;
        const KeySym sym = XStringToKeysym(name.c_str());
        if (sym == NoSymbol) return fail("not a key: " + name);
        syms.push_back(sym);
        from = plus + 1;
    }
    LatencyOptions o;
    o.samples = int(n[6]);
    o.per_key_deadline = Millis(n[7]);
    return report_latency(chord_to_change(*s, Window(n[0]), syms, Rect{int(n[2]), int(n[3]), int(n[4]), int(n[5])}, o),
                          a[8]);
}

// "MS" from a click at (X, Y) to the first change of the rectangle (window
// coordinates), or "none".
int click_change(Desktop* s, const std::vector<long>& n, const Args&) {
    auto ms = click_to_change(*s, Window(n[0]), Spot{int(n[1]), int(n[2])},
                              Rect{int(n[3]), int(n[4]), int(n[5]), int(n[6])}, Millis(n[7]));
    if (!ms)
        std::printf("none\n");
    else
        std::printf("%.3f\n", *ms);
    return 0;
}

int magenta(Desktop* s, const std::vector<long>& n, const Args&) {
    auto t = wait_for_magenta(*s, Window(n[0]), Millis(n[1]), Millis(n[2]));
    if (!t)
        std::printf("none\n");
    else
        std::printf("%lld\n", *t);
    return 0;
}

int pss(Desktop*, const std::vector<long>& n, const Args&) {
    auto tree = process_tree(int(n[0]), true);
    auto kib = pss_kib(tree);
    if (!kib) return fail(fmt::format("cannot read the memory of process {}'s tree", n[0]));
    std::printf("%ld %zu\n", *kib, tree.size());
    return 0;
}

int text(Desktop*, const std::vector<long>&, const Args& a) {
    auto amount = number(a[1]);
    if (!amount || *amount <= 0) return fail("not a positive number: " + a[1]);
    bool ok = false;
    if (a[0] == "plain")
        ok = write_text_bytes(a[2], TextKind::Plain, std::size_t(*amount) << 20);
    else if (a[0] == "colour")
        ok = write_text_bytes(a[2], TextKind::Colour, std::size_t(*amount) << 20);
    else if (a[0] == "cjk")
        ok = write_text_bytes(a[2], TextKind::Cjk, std::size_t(*amount) << 20);
    else if (a[0] == "lines")
        ok = write_text_lines(a[2], std::size_t(*amount));
    else
        return fail("text kind is plain, colour, cjk or lines: " + a[0]);
    return ok ? 0 : fail("cannot write " + a[2]);
}

// No terminal: `bash SCRIPT drain DIR FILE` on a pseudo-terminal of 80x24
// whose output is read and thrown away as fast as it comes, until the
// program ends or is killed; what the kernel's PTY costs alone.
int drain(Desktop*, const std::vector<long>&, const Args& a) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) return fail("cannot open a pseudo-terminal");
    if (child == 0) {
        ::execl("/bin/bash", "bash", a[0].c_str(), "drain", a[1].c_str(), a[2].c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::vector<char> buf(1 << 16);
    while (::read(master, buf.data(), buf.size()) > 0) {
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return 0;
}

int floor_window(Desktop*, const std::vector<long>&, const Args&) { return run_floor_window(); }
int floor_terminal(Desktop*, const std::vector<long>&, const Args& a) {
    return run_floor_terminal(a[0].c_str(), a[1].c_str(), a[2].c_str(), a[3].c_str());
}

const std::map<std::string, Verb>& verbs() {
    static const std::map<std::string, Verb> table{
        {"window", {"PID TIMEOUT_MS", 2, true, find_window}},
        {"place", {"WINDOW X Y W H", 5, true, place}},
        {"settle", {"WINDOW QUIET_MS TIMEOUT_MS", 3, true, settle_verb}},
        {"shot", {"WINDOW FILE.png", 2, true, shot}},
        {"latency", {"WINDOW SAMPLES KEY_TIMEOUT_MS SAMPLES_FILE", 4, true, latency}},
        {"percentiles", {"SAMPLES_FILE", 1, false, percentiles}},
        {"magenta", {"WINDOW INTERVAL_MS TIMEOUT_MS", 3, true, magenta}},
        {"pss", {"PID", 1, false, pss}},
        {"idle", {"PID[,PID...] SECONDS THREADS_FILE", 3, false, idle}},
        {"click_switch", {"WINDOW AX AY BX BY PANE_X PANE_Y SAMPLES TIMEOUT_MS SAMPLES_FILE", 10, true, click_switch}},
        {"chord", {"WINDOW KEYS RX RY RW RH SAMPLES TIMEOUT_MS SAMPLES_FILE", 9, true, chord_switch}},
        {"click_change", {"WINDOW X Y RX RY RW RH TIMEOUT_MS", 8, true, click_change}},
        {"text", {"plain|colour|cjk MIB FILE | lines COUNT FILE", 3, false, text}},
        {"drain", {"SCRIPT DIR FILE", 3, false, drain}},
        {"floor", {"", 0, false, floor_window}},
        {"floor-terminal", {"SCRIPT MODE DIR FILE", 4, false, floor_terminal}},
    };
    return table;
}

int usage() {
    for (const auto& [name, verb] : verbs()) std::fprintf(stderr, "usage: gui_probe %s %s\n", name.c_str(), verb.usage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    auto it = verbs().find(argv[1]);
    if (it == verbs().end()) return usage();
    const Verb& verb = it->second;
    Args args(argv + 2, argv + argc);
    if (args.size() != verb.arg_count) return usage();
    // Numeric arguments are read up front; the rest stay text (a file name
    // keeps 0 here and is taken from `args`).
    std::vector<long> n;
    for (const auto& a : args) n.push_back(number(a).value_or(0));
    std::unique_ptr<Desktop> screen;
    if (verb.needs_display) {
        screen = Desktop::open();
        if (!screen) return fail("cannot open the display (DISPLAY unset, or no XTest)");
    }
    std::fflush(stdout);
    int status = verb.run(screen.get(), n, args);
    std::fflush(stdout);
    return status;
}
