/*
 * Turns a stored ssh command line into local ssh and scp processes, and turns their exit statuses
 * and output into typed results. connect learns the remote home and system once; the resulting
 * object's methods are const and start new processes from that saved argv. Remote scripts travel
 * as the last argument of ssh_command and are read by a shell there, so paths placed in them go
 * through quote_path first. File contents take another road: write_file and copy_executable make
 * the parent folder, then hand a local file to upload, which uses scp and a remote mv.
 */
#include "lorv_core/host/ssh_fs.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/random.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/shells.hpp"
#include "lorv_core/layout/tab_view.hpp"
#include "lorv_core/platform/fd.hpp"
#include "lorv_core/wire/transport.hpp"

namespace lorv_core::host::ssh_fs {

using base::Error;
using base::ErrorKind;
using base::fail;
using base::Result;
namespace process = platform::process;
namespace text = base::text;

namespace {

constexpr std::string_view kLog = "lorv_core::host::ssh_fs";
// The ssh options whose value may be the following word. Both argv walkers skip that word: in "-l
// root host", leaving out 'l' would make "root" look like the destination and end the scan early.
constexpr std::string_view kValueLetters = "BDEFIJLOQRSWbceilmopw";
// The exit status the scripts use for "something is already there".
constexpr int kExists = 17;

bool takes_value(char letter) { return kValueLetters.find(letter) != std::string_view::npos; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Accepts one optional '+' and one to five digits. The length limit keeps v at 99999 or less, so
// the sum cannot overflow before the range check: "65535" passes, "65536" gives none, and "00022"
// gives 22. Zero is accepted.
std::optional<std::uint16_t> parse_port(std::string_view s) {
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty() || s.size() > 5) return std::nullopt;
    unsigned v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(v);
}

// "Port=..." in any letter case: the first '=' at byte 4.
bool sets_port(std::string_view v) {
    // The size test admits a bare "Port=", so that callers may take substr(5); parse_port then
    // gives none for the empty rest.
    return v.size() >= 5 && v.find('=') == 4 && text::ascii_lower(v.substr(0, 4)) == "port";
}

// A run without an exit code was ended by a signal, so the two cases need different wording.
std::string status_text(const process::Output& out) {
    if (out.code) return "exit status: " + std::to_string(*out.code);
    return "signal: " + std::to_string(out.signal);
}

// Starts the command and waits; a start failure is "{tool}: {error}".
Result<process::Output> run_tool(const process::Command& cmd, std::string_view tool) {
    // A non-zero exit is not an error at this level. The Output is returned as it is, because stat
    // and rename give certain exit codes a meaning of their own.
    auto out = process::run(cmd);
    if (!out) return fail(ErrorKind::Other, std::string(tool) + ": " + out.error().to_string());
    return std::move(*out);
}

// The failure of a finished run: its trimmed standard error, else
// "{tool} failed ({status})".
Error failure(const process::Output& out, std::string_view tool) {
    std::string err(text::trim(text::lossy(out.err)));
    if (err.empty()) err = std::string(tool) + " failed (" + status_text(out) + ")";
    return Error(ErrorKind::Other, std::move(err));
}

// The default limit, 64u << 20, is 67,108,864 bytes of output. read_file passes a limit derived
// from its caller's, and check_runs passes 1 MiB.
Result<process::Output> ssh_output(const Argv& argv, std::string_view remote_command,
                                   std::size_t max_output = 64u << 20) {
    auto cmd = ssh_command(argv, remote_command);
    cmd.max_output = max_output;
    return run_tool(cmd, "ssh");
}

Result<std::string> utf8_text(std::string bytes) {
    if (!text::is_valid_utf8(bytes)) return fail(ErrorKind::InvalidData, "stream did not contain valid UTF-8");
    return bytes;
}

// Shared answer of the Host operations that are not offered here. They return it at once, without
// starting a process, so callers can tell "not offered" from "failed" by the error kind.
std::unexpected<Error> unsupported(std::string_view op) {
    return fail(ErrorKind::Unsupported, "ssh host does not support " + std::string(op));
}

// Works on the text alone: "/a/b" gives "/a" and "/a" gives "/", while "/" and a bare "a" give
// none. Callers treat none as having no folder to create or to place a file beside.
std::optional<std::string> parent_of(std::string_view path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return std::nullopt;
    if (slash == 0) return path.size() > 1 ? std::optional<std::string>("/") : std::nullopt;
    return std::string(path.substr(0, slash));
}

// Characters that mean the same to scp whether or not a remote shell reads
// the path: no quoting is needed, and none could be misread.
bool scp_safe(std::string_view path) {
    // An empty path would leave scp with "host:", which means the remote home directory and not a
    // file.
    if (path.empty()) return false;
    for (char c : path)
        if (!(is_letter(c) || (c >= '0' && c <= '9') || std::string_view("/._+,@%=-").find(c) != std::string_view::npos))
            return false;
    return true;
}

// Eight random bytes become 16 hex digits, high half first, so 0xAF adds "af". Hex digits also
// pass scp_safe, so the suffix cannot make an upload name unusable.
std::string random_suffix() {
    unsigned char raw[8];
    base::secure_random(raw, sizeof raw);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : raw) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// A directory only this user can read: the runtime directory when there is
// one, else the system's temporary directory.
std::filesystem::path private_dir() {
    if (auto run = wire::transport::private_runtime_dir()) return *run;
    std::error_code ec;
    auto tmp = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : tmp;
}

// A local 0600 file holding the bytes, removed when this goes away.
class LocalTemp {
public:
    static Result<LocalTemp> write(std::string_view bytes) {
        // mkstemp replaces the six X characters in place, so the template must be a writable
        // string, and tmpl holds the real name only after the call.
        std::string tmpl = (private_dir() / ("lorv-ssh-fs-" + std::to_string(::getpid()) + "-XXXXXX")).string();
        platform::UniqueFd fd(::mkstemp(tmpl.data()));
        if (!fd) return fail(Error::last_os("temporary file"));
        // Takes charge of the file before anything is written, so a failed write or close below
        // still removes it through the destructor.
        LocalTemp t(tmpl);
        LORV_TRY_VOID(platform::write_all(fd.get(), bytes));
        // Closed by hand because a delayed write error may show up only here. release() gives up
        // the descriptor first, so UniqueFd does not close it a second time.
        if (::close(fd.release()) != 0) return fail(Error::last_os("temporary file"));
        return t;
    }
    // The source is left with an empty path, which its destructor takes as nothing to remove.
    // Otherwise returning the object from write could delete the file while the new owner still
    // needs it.
    LocalTemp(LocalTemp&& o) noexcept : path_(std::exchange(o.path_, {})) {}
    ~LocalTemp() {
        if (!path_.empty()) (void)::unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    explicit LocalTemp(std::string p) : path_(std::move(p)) {}
    std::string path_;
};

}  // namespace

// quote_path and scp_command both pass remote paths through here, so the ssh and scp sides agree
// on one spelling: "a\b" becomes "a/b" in either.
std::string path_unix(std::string_view path) {
    std::string out = text::lossy(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

// Inside single quotes a POSIX shell expands nothing, so spaces, '$' and '~' stay literal, and
// "~/x" does not mean the home directory. A quote in the path closes the string, adds a
// double-quoted quote and opens it again: it's becomes 'it'"'"'s'. Quoting does not stop a leading
// '-' from reading as an option, which is why the commands put "--" before such operands.
std::string quote_path(std::string_view path) {
    std::string out = "'";
    for (char c : path_unix(path)) {
        if (c == '\'')
            out += "'\"'\"'";
        else
            out += c;
    }
    out += '\'';
    return out;
}

// BatchMode makes ssh fail instead of waiting for a password nobody can type. ssh keeps the first
// value it gets for an option, so these two also win over later ones in argv. For {"ssh", "-p",
// "2222", "u@h"} and "uname -sm", the words after the two settings are -p, 2222, u@h and "uname
// -sm". The remote shell parses that last word again, so callers must quote what they put in it.
process::Command ssh_command(const Argv& argv, std::string_view remote_command) {
    process::Command cmd;
    cmd.program = argv.empty() ? std::string() : argv.front();
    // Before the pane's words: after a "--" ssh reads no more options.
    cmd.args = {"-o", "BatchMode=yes", "-o", "ConnectTimeout=15"};
    if (!argv.empty()) cmd.args.insert(cmd.args.end(), argv.begin() + 1, argv.end());
    cmd.args.emplace_back(remote_command);
    return cmd;
}

Result<std::string> ssh_capture_bytes(const Argv& argv, std::string_view remote_command) {
    auto out = LORV_TRY(ssh_output(argv, remote_command));
    if (!out.success()) return fail(failure(out, "ssh"));
    return std::move(out.out);
}

Result<void> ssh_run(const Argv& argv, std::string_view remote_command) {
    LORV_TRY(ssh_capture_bytes(argv, remote_command));
    return {};
}

// Walks the words as ssh would, up to the first one that is not an option, which is the
// destination. With {"ssh", "-l", "bob", "-p", "2222", "h"} it skips "bob" as the value of -l and
// returns 2222. None means that no usable port was found, and each caller then applies its own
// default.
std::optional<std::uint16_t> ssh_port_from_argv(const Argv& argv) {
    std::size_t i = 0;
    // The program name is stepped over only when its file name is "ssh", so "/usr/bin/ssh" counts
    // too. A list that starts directly with options is read from its first word.
    if (!argv.empty() && std::filesystem::path(argv[0]).filename() == "ssh") i = 1;
    for (; i < argv.size(); ++i) {
        std::string_view a = argv[i];
        if (a == "--" || a.empty() || a.front() != '-' || a == "-") return std::nullopt;
        if (a == "-p") return i + 1 < argv.size() ? parse_port(argv[i + 1]) : std::nullopt;
        if (a == "-o") {
            // A Port setting that does not parse is passed over and the scan goes on, whereas a
            // bad value after -p ends it with none.
            if (i + 1 < argv.size() && sets_port(argv[i + 1]))
                if (auto p = parse_port(std::string_view(argv[i + 1]).substr(5))) return p;
            ++i;
            continue;
        }
        if (a.size() == 2 && is_letter(a[1])) {
            if (takes_value(a[1])) ++i;
            continue;
        }
        // The joined form, such as "-p2222". Other longer words, such as "-vv", fall through and
        // the scan goes on.
        if (a.size() > 2 && a.starts_with("-p") && a[2] != '-') return parse_port(a.substr(2));
    }
    return std::nullopt;
}

// Translates the ssh words into what scp understands. {"ssh", "-p", "2222", "-i", "key", "u@h"}
// gives the two fixed settings, then -P 2222 -i key -- local u@h:remote. Options outside the
// copied set are dropped. The last word must be the destination, and argv must not be empty;
// scp_to checks that before calling.
process::Command scp_command(const Argv& argv, const std::string& local_path, const std::string& remote_path) {
    process::Command cmd;
    cmd.program = "scp";
    cmd.args = {"-o", "BatchMode=yes", "-o", "ConnectTimeout=15"};
    // The port cannot be copied as written: scp spells it -P, and its -p means to preserve file
    // times.
    if (auto port = ssh_port_from_argv(argv)) {
        cmd.args.emplace_back("-P");
        cmd.args.push_back(std::to_string(*port));
    }
    const std::size_t last = argv.size() - 1;
    for (std::size_t i = 1; argv.size() >= 3 && i < last; ++i) {
        std::string_view a = argv[i];
        if (a.size() < 2 || a.front() != '-' || a == "--") break;
        if (a == "-i" || a == "-F" || a == "-J") {
            cmd.args.emplace_back(a);
            if (i + 1 < last) cmd.args.push_back(argv[i + 1]);
            ++i;
        } else if (a == "-o") {
            // Port settings are left out because the port already went in as -P above. The bound
            // keeps the destination, at index last, from being taken as an option's value.
            if (i + 1 < last && !sets_port(argv[i + 1])) {
                cmd.args.emplace_back(a);
                cmd.args.push_back(argv[i + 1]);
            }
            ++i;
        } else if (a.size() == 2 && is_letter(a[1])) {
            // Skips the value along with its option; otherwise the 2222 of "-p 2222" would look
            // like an operand and end the loop before a later -i was copied.
            if (takes_value(a[1])) ++i;
        }
    }
    // Operands after "--": a local path or destination can never read as an option.
    cmd.args.emplace_back("--");
    cmd.args.push_back(local_path);
    cmd.args.push_back(argv[last] + ":" + path_unix(remote_path));
    return cmd;
}

Result<void> scp_to(const Argv& argv, const std::string& local_path, const std::string& remote_path) {
    if (argv.empty()) return fail(ErrorKind::InvalidInput, "ssh argv missing destination");
    auto out = LORV_TRY(run_tool(scp_command(argv, local_path, remote_path), "scp"));
    if (!out.success()) return fail(failure(out, "scp"));
    return {};
}

// Brings the different names uname gives one processor family to a single spelling. Unknown names
// pass through unchanged, so they match only themselves.
std::string normalize_machine(std::string_view m) {
    if (m == "aarch64" || m == "armv8l" || m == "armv8b" || m == "arm64") return "arm64";
    if (m == "amd64") return "x86_64";
    return std::string(m);
}

bool uname_compatible(std::string_view local, std::string_view remote) {
    auto words = [](std::string_view s) {
        auto out = text::words_of(s);
        // Pads short input with empty words, so that reading index 0 and 1 below is valid even for
        // an empty string.
        out.resize(std::max<std::size_t>(out.size(), 2));
        return out;
    };
    auto l = words(local), r = words(remote);
    // The system name must match exactly and the machine after normalizing: "Linux aarch64" fits
    // "Linux arm64", but "Darwin arm64" does not.
    return l[0] == r[0] && normalize_machine(l[1]) == normalize_machine(r[1]);
}

std::optional<std::string> agent_hooks_host_label(const Argv& argv, std::string_view destination,
                                                  const std::optional<std::string>& default_user) {
    destination = text::trim(destination);
    if (destination.empty()) return std::nullopt;
    std::optional<std::string> identity;
    // A user written in the destination wins over default_user. Without either there is no label,
    // as the host alone does not identify the login.
    if (auto at = destination.find('@'); at != std::string_view::npos)
        identity = layout::tab_view::connection_identity(destination.substr(0, at), destination.substr(at + 1));
    else if (default_user)
        identity = layout::tab_view::connection_identity(*default_user, destination);
    if (!identity) return std::nullopt;
    // An absent port and an explicit 22 give the same label, so both ways of writing the default
    // lead to one entry. With -p 2222 the label ends in ":2222".
    auto port = ssh_port_from_argv(argv).value_or(22);
    std::string label = port != 22 ? *identity + ":" + std::to_string(port) : *identity;
    return text::ascii_lower(label);
}

HostId SshFs::id_of(const Argv& argv) {
    std::string key = "ssh-fs:";
    for (std::size_t i = 0; i < argv.size(); ++i) {
        // The separator keeps word boundaries in the key, so {"ab", "c"} and {"a", "bc"} do not
        // produce the same id.
        if (i > 0) key += '\0';
        key += argv[i];
    }
    return HostId::from_connection_key(key);
}

Result<std::shared_ptr<SshFs>> SshFs::connect(Argv argv) {
    if (argv.empty()) return fail(ErrorKind::InvalidInput, "empty ssh argv");
    // Must be computed before argv is moved into the object at the end.
    HostId id = id_of(argv);
    // $HOME is expanded by the remote shell, since no local shell sees the command. This is also
    // the first contact, so an unreachable host or a refused login ends connect here.
    std::string home = LORV_TRY(utf8_text(LORV_TRY(ssh_capture_bytes(argv, "printf %s \"$HOME\""))));
    home = std::string(text::trim(home));
    if (home.empty()) return fail(ErrorKind::NotFound, "remote HOME is empty");
    std::string uname = LORV_TRY(utf8_text(LORV_TRY(ssh_capture_bytes(argv, "uname -sm"))));
    // Keeps the first line. When there is no newline, find gives npos and substr takes the whole
    // text.
    uname = std::string(text::trim(uname.substr(0, uname.find('\n'))));
    if (uname.empty()) return fail(ErrorKind::InvalidData, "remote `uname -sm` returned empty");
    return std::shared_ptr<SshFs>(new SshFs(std::move(argv), std::move(home), std::move(uname), id));
}

std::string SshFs::hook_runner_path() const {
    std::string p = home_;
    for (auto part : {".local", "share", "lorv", "bin", "lorv-agent-hook"}) p = default_join(p, part, '/');
    return p;
}

Result<void> SshFs::deploy_hook_runner(const std::string& local_executable) const {
    return deploy_executable(local_executable, hook_runner_path(), "the hook runner");
}

std::string SshFs::server_path(std::string_view relative) const { return default_join(home_, path_unix(relative), '/'); }

// Compares a fresh local `uname -sm` with the remote one saved by connect, so a mismatch is
// refused without contacting the machine.
Result<void> SshFs::deploy_executable(const std::string& local_executable, const std::string& remote_path,
                                      std::string_view what) const {
    process::Command uname_cmd;
    uname_cmd.program = "uname";
    uname_cmd.args = {"-sm"};
    auto out = process::run(uname_cmd);
    if (!out) return fail(ErrorKind::Other, "uname -sm: " + out.error().to_string());
    if (!out->success()) return fail(ErrorKind::Other, "uname -sm failed");
    std::string local(text::trim(text::lossy(out->out)));
    if (!uname_compatible(local, uname_))
        return fail(ErrorKind::Unsupported, "this computer is " + local + "; the remote reports " + uname_ +
                                                "; lorv can only deploy " + std::string(what) + " when OS and arch match");
    return copy_executable(local_executable, remote_path, what);
}

// The folder comes first because upload puts its temporary file there when it can. chmod comes
// last because it needs the file under its final name.
Result<void> SshFs::copy_executable(const std::string& local_executable, const std::string& remote_path,
                                    std::string_view what) const {
    auto parent = parent_of(remote_path);
    if (!parent) return fail(ErrorKind::InvalidInput, std::string(what) + " has no parent folder");
    LORV_TRY_VOID(ssh_run(argv_, "mkdir -p -- " + quote_path(*parent)));
    LORV_TRY_VOID(upload(local_executable, remote_path));
    return ssh_run(argv_, "chmod 755 -- " + quote_path(remote_path));
}

// Only the path is quoted. arg reaches the remote shell as written, so it must be one plain word,
// such as a flag.
Result<void> SshFs::check_runs(const std::string& remote_path, std::string_view arg) const {
    auto out = LORV_TRY(ssh_output(argv_, quote_path(remote_path) + " " + std::string(arg), 1u << 20));
    if (out.success()) return {};
    const std::string err = text::lossy(out.err);
    base::log::warn(kLog, "{} {} failed ({}); its standard error: {}", remote_path, arg, status_text(out), err);
    // With nothing on standard error there is no line to quote, so the exit status stands in as
    // the message.
    const std::string_view last = text::last_line(err);
    if (last.empty()) return fail(ErrorKind::Other, std::string(arg) + " failed (" + status_text(out) + ")");
    // The far side's words, kept to a line's worth.
    return fail(ErrorKind::Other, std::string(text::cut_utf8(last, 400)));
}

// For "/opt/x/tool" scp writes "/opt/x/.lorv-upload-" plus 16 hex digits, and mv then puts it in
// place. scp thus sees a name made of plain characters, while the real target goes through the
// quoted mv and may hold spaces or quotes. The parent folder must already exist.
Result<void> SshFs::upload(const std::string& local_path, const std::string& remote_path) const {
    std::string target = path_unix(remote_path);
    std::string name = ".lorv-upload-" + random_suffix();
    auto parent = parent_of(target);
    std::string tmp = parent ? default_join(*parent, name, '/') : name;
    // A folder such as "/srv/my files" fails the test because of its space, so the remote home is
    // tried instead. If that fails too, the call ends before anything is sent.
    if (!scp_safe(tmp)) tmp = default_join(home_, name, '/');
    if (!scp_safe(tmp))
        return fail(ErrorKind::InvalidInput, "no place to upload " + target + " that scp would read unchanged");
    LORV_TRY_VOID(scp_to(argv_, local_path, tmp));
    auto moved = ssh_run(argv_, "mv -f -- " + quote_path(tmp) + " " + quote_path(target));
    // Clears away the temporary file after a failed mv. The result of rm is dropped so that the
    // caller gets the error of the mv.
    if (!moved) (void)ssh_run(argv_, "rm -f -- " + quote_path(tmp));
    return moved;
}

bool SshFs::is_absolute(std::string_view path) const { return text::lossy(path).starts_with('/'); }

Result<std::vector<Entry>> SshFs::read_dir(const std::string&, const std::optional<std::string>&) const {
    return unsupported("read_dir");
}

// The script prints three words: directory, link, size. "0 1 42" is a link to a file of 42 bytes.
// Both -e and -d follow links, so a link to a directory sets both flags, and a dangling link is
// reported as not found.
Result<Meta> SshFs::stat(const std::string& path) const {
    std::string script = "p=" + quote_path(path) +
                         "; if [ ! -e \"$p\" ]; then exit 1; fi; if [ -d \"$p\" ]; then d=1; else d=0; fi; if [ -L \"$p\" ]; "
                         "then l=1; else l=0; fi; sz=$(wc -c < \"$p\" 2>/dev/null || echo 0); printf '%s %s %s' \"$d\" "
                         "\"$l\" \"$sz\"";
    auto run = LORV_TRY(ssh_output(argv_, script));
    if (!run.success()) {
        Error e = failure(run, "ssh");
        // The script's own "nothing there": callers tell a missing file by its kind.
        if (run.code == 1 && text::trim(run.err).empty()) e = Error(ErrorKind::NotFound, e.message());
        return fail(std::move(e));
    }
    std::string out = LORV_TRY(utf8_text(std::move(run.out)));
    auto words = text::words_of(out);
    Meta m;
    m.is_dir = words.size() > 0 && words[0] == "1";
    m.is_symlink = words.size() > 1 && words[1] == "1";
    // The size is parsed leniently: missing, malformed or too large text gives a length of 0, not
    // an error.
    if (words.size() > 2) {
        std::string_view w = text::trim(words[2]);
        if (w.starts_with('+')) w.remove_prefix(1);
        std::uint64_t v = 0;
        bool ok = !w.empty();
        for (char c : w) {
            // Tests before multiplying, so v cannot wrap. The largest 64-bit value, ending in 5,
            // is accepted; the same digits ending in 6 are refused.
            if (c < '0' || c > '9' || v > (std::numeric_limits<std::uint64_t>::max() - (c - '0')) / 10) {
                ok = false;
                break;
            }
            v = v * 10 + static_cast<std::uint64_t>(c - '0');
        }
        m.len = ok ? v : 0;
    }
    return m;
}

// Checks the size first, to refuse directories and large files without moving their contents, then
// limits the read as well, because the file may grow in between.
Result<std::string> SshFs::read_file(const std::string& path, std::uint64_t max_bytes) const {
    Meta m = LORV_TRY(stat(path));
    if (m.is_dir) return fail(ErrorKind::IsADirectory, path + " is a directory");
    if (m.len > max_bytes)
        return fail(ErrorKind::FileTooLarge, path + " is " + std::to_string(m.len) + " bytes, over the " +
                                                 std::to_string(max_bytes) + " limit");
    // One byte more than allowed is requested, to tell "exactly full" from "too long": with a
    // limit of 10, dd asks for 11, and 11 bytes back mean over the limit. At the largest value,
    // adding one would wrap to 0.
    std::uint64_t block = max_bytes == std::numeric_limits<std::uint64_t>::max() ? max_bytes : max_bytes + 1;
    std::string q = quote_path(path);
    // Keep at most one byte past the limit here, whatever the remote sends.
    std::size_t keep = max_bytes >= std::numeric_limits<std::size_t>::max() - 1 ? std::numeric_limits<std::size_t>::max()
                                                                                : static_cast<std::size_t>(max_bytes) + 1;
    // cat takes over if dd exits with an error, for example because it cannot use that block size.
    // cat has no limit of its own, so keep bounds what is held here.
    auto out = LORV_TRY(ssh_output(argv_, "dd if=" + q + " bs=" + std::to_string(block) + " count=1 2>/dev/null || cat " + q,
                                   keep));
    if (!out.success()) return fail(failure(out, "ssh"));
    // The truncation flag matters too: output cut off at keep must not pass for the complete file.
    if (out.out.size() > max_bytes || out.stdout_truncated)
        return fail(ErrorKind::FileTooLarge, path + " exceeded " + std::to_string(max_bytes) + " bytes");
    return std::move(out.out);
}

Result<std::string> SshFs::canonicalize(const std::string& path) const {
    // A failing realpath returns here with its own message, so the NotFound below covers a run
    // that succeeded but printed nothing.
    std::string out = LORV_TRY(utf8_text(LORV_TRY(ssh_capture_bytes(argv_, "realpath -- " + quote_path(path)))));
    std::string trimmed(text::trim(out));
    if (trimmed.empty()) return fail(ErrorKind::NotFound, "could not resolve " + path);
    return trimmed;
}

Result<std::vector<SearchHit>> SshFs::search(const std::vector<std::string>&, std::string_view, std::size_t, std::size_t,
                                             bool) const {
    return unsupported("search");
}

// The bytes are stored locally first, so a local failure leaves the remote side untouched. tmp
// lives until the function returns, which keeps the file there for scp to read. If the final stat
// fails, the caller gets an error although the new contents are already in place.
Result<Meta> SshFs::write_file(const std::string& path, std::string_view bytes) const {
    LocalTemp tmp = LORV_TRY(LocalTemp::write(bytes));
    if (auto parent = parent_of(path_unix(path))) LORV_TRY_VOID(create_dir(*parent, true));
    LORV_TRY_VOID(upload(tmp.path(), path));
    return stat(path);
}

Result<void> SshFs::create_file_new(const std::string& path) const {
    // -C makes the redirection refuse an existing file, and the test also
    // refuses a dangling link, as a local exclusive create does.
    return ssh_run(argv_, "set -eC; p=" + quote_path(path) + "; if [ -e \"$p\" ] || [ -L \"$p\" ]; then exit " +
                              std::to_string(kExists) + "; fi; : > \"$p\"");
}

// With recursive, missing parents are made and an existing directory counts as success; without
// it, either case is an error.
Result<void> SshFs::create_dir(const std::string& path, bool recursive) const {
    return ssh_run(argv_, std::string("mkdir ") + (recursive ? "-p " : "") + "-- " + quote_path(path));
}

// Refuses an existing target, where a plain mv could replace a file or move the source inside a
// directory. The -L test also catches a dangling link, which -e does not see.
Result<void> SshFs::rename(const std::string& from, const std::string& to) const {
    auto out = LORV_TRY(ssh_output(argv_, "f=" + quote_path(from) + "; t=" + quote_path(to) +
                                              "; if [ -e \"$t\" ] || [ -L \"$t\" ]; then exit " + std::to_string(kExists) +
                                              "; fi; mv -- \"$f\" \"$t\""));
    if (out.success()) return {};
    // The script exits with this status silently, so empty standard error is required too; the
    // same status with a message is reported as an ordinary failure.
    if (out.code == kExists && text::trim(out.err).empty()) return fail(ErrorKind::AlreadyExists, to + " already exists");
    return fail(failure(out, "ssh"));
}

// A path that does not exist counts as removed in both modes, since rm -f ignores it. A link to a
// directory goes to rm, which deletes the link and leaves its target alone.
Result<void> SshFs::remove(const std::string& path, bool recursive) const {
    if (recursive) return ssh_run(argv_, "rm -rf -- " + quote_path(path));
    // `rm -f` alone cannot remove an empty directory, which the interface
    // promises; `rmdir` still refuses a non-empty one.
    return ssh_run(argv_, "p=" + quote_path(path) +
                              "; if [ -d \"$p\" ] && [ ! -L \"$p\" ]; then rmdir -- \"$p\"; else rm -f -- \"$p\"; fi");
}

Result<std::optional<std::string>> SshFs::repo_root(const std::string&) const { return unsupported("repo_root"); }

Result<Output> SshFs::git(const std::string&, const std::vector<std::string>&) const { return unsupported("git"); }

// Reports the plain name "git", as git and git_lines do, so the three give the same message. The
// deadline plays no part.
Result<Output> SshFs::git_with_deadline(const std::string&, const std::vector<std::string>&,
                                        std::chrono::milliseconds) const {
    return unsupported("git");
}

// The callback is not called, so callers get the error without any earlier lines to undo.
Result<std::optional<std::int32_t>> SshFs::git_lines(const std::string&, const std::vector<std::string>&,
                                                     const LineCallback&) const {
    return unsupported("git");
}

Result<config::shells::ShellInventory> SshFs::shells() const { return unsupported("shells"); }

Result<WatchSub> SshFs::watch(const std::vector<std::string>&) const { return unsupported("watch"); }

}  // namespace lorv_core::host::ssh_fs
