// ZMODEM throughput: the engine sending and receiving 256 MiB in memory
// (sender to receiver, no pipe), the engine receiving from `sz` over a pipe
// pair, and lrzsz against itself (`sz` to `rz`) over the same kind of pipe.
// One run each; LORV_BENCH_ZMODEM_MIB changes the size.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tarnwire/receiver.hpp"
#include "tarnwire/sender.hpp"

// Three benchmarks move the same payload and turn its size into bytes per second. The in-memory
// row passes bytes between a sender and a receiver through two vectors, one for each direction.
// The two pipe rows take their input file from Scratch and start their programs with spawn, which
// makes pipe ends the child's stdin and stdout. A row checks its result by the number of bytes
// received and does not compare contents.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The shift turns MiB into bytes, so the default 256 gives 268435456. The variable is read once,
// while payload() builds its data.
std::size_t bench_bytes() {
    const char* mib = std::getenv("LORV_BENCH_ZMODEM_MIB");
    return static_cast<std::size_t>(mib ? std::atoi(mib) : 256) << 20;
}

const Bytes& payload() {
    // Built on the first call and then shared by the rows, always before a timed loop starts. The
    // fixed seed gives the same bytes in each run.
    static Bytes data = [] {
        Bytes b(bench_bytes());
        std::mt19937 g(7);
        for (auto& x : b) x = static_cast<std::uint8_t>(g());
        return b;
    }();
    return data;
}

Bytes wire(const tarnwire::Header& h) {
    tarnwire::BufferWriter w;
    (void)h.write(w);
    return Bytes(w.bytes().begin(), w.bytes().end());
}

// A file of the payload and a scratch directory for the lrzsz rows.
struct Scratch {
    // The process id keeps two runs at the same time apart. `dir` must stay declared before
    // `file`, whose initializer reads it.
    fs::path dir = fs::temp_directory_path() / ("lorv-bench-zmodem-" + std::to_string(::getpid()));
    fs::path file = dir / "payload.bin";
    Scratch() {
        // `rz` works in "in", so its payload.bin does not land on the one `sz` is reading.
        fs::create_directories(dir / "in");
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(payload().data()), static_cast<std::streamsize>(payload().size()));
    }
    ~Scratch() { fs::remove_all(dir); }
};

// Returns the child's pid, or -1 if it could not be started. `args` is taken by value because argv
// points into its strings, which must live until the spawn call returns.
pid_t spawn(std::vector<std::string> args, int in, int out, const fs::path& cwd) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in, 0);
    posix_spawn_file_actions_adddup2(&fa, out, 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // Changes the directory of the child alone, so a relative name such as "payload.bin" is found
    // there.
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

void BM_EngineInMemory(benchmark::State& state) {
    const Bytes& file = payload();
    for (auto _ : state) {
        tarnwire::Sender s;
        tarnwire::Receiver r;
        std::size_t received = 0;
        (void)s.start_file(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("p"), 1),
                           static_cast<std::uint32_t>(file.size()));
        // Each queue starts with the opening header its reader expects, put there by hand and not
        // drained from an engine.
        Bytes to_r = wire(tarnwire::Sender::kRqinit), to_s = wire(tarnwire::Receiver::kRinit);
        bool done = false;
        while (!done) {
            // Draining only shows the pending bytes; they are copied before advance_outgoing drops
            // them.
            auto so = s.drain_outgoing();
            to_r.insert(to_r.end(), so.begin(), so.end());
            s.advance_outgoing(so.size());
            if (auto req = s.file_request(); req.wanted) {
                // Cuts the request at the end of the file: with 100 bytes left and a `max` of
                // 1024, 100 are fed.
                auto n = std::min<std::size_t>(req.max, file.size() - req.offset);
                (void)s.feed_file(std::span(file).subspan(req.offset, n));
            }
            if (auto e = s.take_event()) {
                if (*e == tarnwire::SenderEvent::FileDone) (void)s.finish_session();
                if (*e == tarnwire::SenderEvent::SessionCompleted) done = true;
            }
            auto nr = r.feed_incoming(to_r);
            // Only the consumed front goes; an unfinished tail stays for the next round's bytes to
            // follow.
            if (nr) to_r.erase(to_r.begin(), to_r.begin() + static_cast<std::ptrdiff_t>(*nr));
            while (!r.drain_file().empty()) {
                received += r.drain_file().size();
                (void)r.advance_file(r.drain_file().size());
            }
            // Receiver events are emptied and ignored, as the sender's SessionCompleted ends this
            // loop.
            while (r.poll_event()) {
            }
            auto ro = r.drain_outgoing();
            to_s.insert(to_s.end(), ro.begin(), ro.end());
            r.advance_outgoing(ro.size());
            auto ns = s.feed_incoming(to_s);
            if (ns) to_s.erase(to_s.begin(), to_s.begin() + static_cast<std::ptrdiff_t>(*ns));
        }
        if (received != file.size()) state.SkipWithError("received a different size");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_EngineInMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// sz sends the payload over a pipe pair; the engine receives it.
void BM_SzToEngineOverPipe(benchmark::State& state) {
    Scratch scratch;
    for (auto _ : state) {
        int to[2], from[2];
        if (::pipe(to) != 0 || ::pipe(from) != 0) return state.SkipWithError("pipe");
        // `to` carries the engine's replies and `from` the file data. This process then closes its
        // copies of the child's ends, so that read() can report the end of the stream once `sz`
        // exits.
        pid_t sz = spawn({"sz", "-q", "-b", "payload.bin"}, to[0], from[1], scratch.dir);
        ::close(to[0]);
        ::close(from[1]);
        tarnwire::Receiver r;
        Bytes out = wire(tarnwire::Receiver::kRinit), in;
        std::size_t received = 0;
        bool done = false;
        std::vector<std::uint8_t> buf(1 << 16);
        while (!done) {
            // A write may take only part of `out`; the rest is kept for the next pass.
            if (!out.empty()) {
                ssize_t w = ::write(to[1], out.data(), out.size());
                if (w > 0) out.erase(out.begin(), out.begin() + w);
            }
            ssize_t n = ::read(from[0], buf.data(), buf.size());
            if (n <= 0) break;
            in.insert(in.end(), buf.begin(), buf.begin() + n);
            // One read may need several feeds. The loop stops when a round consumes nothing, moves
            // no file data and yields no reply.
            for (;;) {
                auto used = r.feed_incoming(in);
                if (!used) break;
                in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(*used));
                bool moved = false;
                while (!r.drain_file().empty()) {
                    received += r.drain_file().size();
                    (void)r.advance_file(r.drain_file().size());
                    moved = true;
                }
                while (auto e = r.poll_event())
                    if (*e == tarnwire::ReceiverEvent::SessionComplete) done = true;
                auto ro = r.drain_outgoing();
                out.insert(out.end(), ro.begin(), ro.end());
                r.advance_outgoing(ro.size());
                if (*used == 0 && !moved && ro.empty()) break;
            }
        }
        // Replies queued in the last pass have missed the write at the top of the loop, so they go
        // out before the pipe is closed.
        if (!out.empty()) (void)::write(to[1], out.data(), out.size());
        ::close(to[1]);
        ::close(from[0]);
        ::waitpid(sz, nullptr, 0);
        if (received != payload().size()) state.SkipWithError("received a different size");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload().size()));
}
// Real time is used because `sz` works in another process, whose CPU time this one's would not
// include.
BENCHMARK(BM_SzToEngineOverPipe)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// lrzsz against itself: sz to rz over the same kind of pipe pair.
void BM_SzToRzOverPipe(benchmark::State& state) {
    // Made outside the loop, so writing the payload to disk is not timed.
    Scratch scratch;
    for (auto _ : state) {
        int a[2], b[2];
        if (::pipe(a) != 0 || ::pipe(b) != 0) return state.SkipWithError("pipe");
        // The pipes cross: `a` takes the output of `sz` to `rz`, and `b` takes the replies back.
        pid_t sz = spawn({"sz", "-q", "-b", "payload.bin"}, b[0], a[1], scratch.dir);
        pid_t rz = spawn({"rz", "-q", "-b", "-y"}, a[0], b[1], scratch.dir / "in");
        for (int fd : {a[0], a[1], b[0], b[1]}) ::close(fd);
        int status = 0;
        ::waitpid(rz, &status, 0);
        ::waitpid(sz, nullptr, 0);
        // Read only after both programs have ended, when the received file has its final size.
        if (fs::file_size(scratch.dir / "in" / "payload.bin") != payload().size())
            state.SkipWithError("rz received a different size");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload().size()));
}
BENCHMARK(BM_SzToRzOverPipe)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
