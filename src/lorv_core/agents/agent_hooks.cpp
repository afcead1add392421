// The `agent-hook` command: one short process per hook call of an agent
// tool. It must stay cheap and silent: no configuration, no log, no output.

#include "lorv_core/agents/agent_hooks.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "lorv_core/base/json.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/platform/fd.hpp"
#include "lorv_core/platform/process.hpp"
#include "lorv_core/server/sniff/osc.hpp"

namespace lorv_core::agents::agent_hooks {

namespace {

constexpr std::size_t kMaxInput = 65536;
constexpr std::size_t kMaxPromptChars = 200;
constexpr int kMaxAncestors = 8;

std::string read_input() {
    if (::isatty(STDIN_FILENO)) return {};
    std::string out;
    char buf[8192];
    while (out.size() < kMaxInput) {
        ssize_t n = ::read(STDIN_FILENO, buf, std::min(sizeof buf, kMaxInput - out.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    if (!base::text::is_valid_utf8(out)) return {};
    return out;
}

bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

// The event to send, or none when this call reports nothing worth showing.
std::optional<std::string> filter_event(std::string_view agent, std::string event, std::string_view input) {
    if (agent == "qodercli" && event == "session-start") {
        auto doc = base::json::parse(input);
        if (doc && doc->is_object()) {
            auto it = doc->find("source");
            if (it != doc->end() && it->is_string() && it->get_ref<const std::string&>() == "compact")
                return std::nullopt;
        }
    }
    if (event == "notification" && (agent == "grok" || agent == "droid" || agent == "gemini" || agent == "copilot")) {
        bool permission = contains(input, "elicitation_dialog") ||
                          ((agent == "droid" || agent == "copilot") && contains(input, "permission_prompt")) ||
                          (agent == "gemini" && contains(input, "ToolPermission"));
        if (!permission) return std::nullopt;
        event = "permission-request";
    }
    return event;
}

// The first alternative key present decides; only a non-empty string counts.
const std::string* pick(const base::json::Value& obj, std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
        auto it = obj.find(k);
        if (it == obj.end()) continue;
        if (it->is_string() && !it->get_ref<const std::string&>().empty()) return &it->get_ref<const std::string&>();
        return nullptr;
    }
    return nullptr;
}

std::optional<std::string> prompt_line(std::string_view prompt) {
    while (!prompt.empty()) {
        auto nl = prompt.find('\n');
        std::string_view line = prompt.substr(0, nl);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!base::text::is_blank(line)) return std::string(base::text::first_chars(base::text::trim(line), kMaxPromptChars));
        if (nl == std::string_view::npos) break;
        prompt.remove_prefix(nl + 1);
    }
    return std::nullopt;
}

std::string notification(std::string_view agent, std::string_view event, std::string_view input) {
    base::json::Value out = base::json::Value::object();
    out["v"] = 1;
    out["agent"] = std::string(agent);
    out["event"] = std::string(event);
    auto doc = base::json::parse(input);
    if (doc && doc->is_object()) {
        const base::json::Value& in = *doc;
        if (auto* s = pick(in, {"session_id", "sessionId"})) out["session_id"] = *s;
        if (auto* s = pick(in, {"message"})) out["message"] = *s;
        if (auto* s = pick(in, {"cwd", "working_dir"})) out["cwd"] = *s;
        if (auto* s = pick(in, {"prompt", "userPrompt", "user_prompt"}))
            if (auto line = prompt_line(*s)) out["prompt"] = *line;
    }
    auto body = [&] { return std::string(config::cli_agent::kAgentNotifyPrefix) + base::json::dump(out); };
    std::string wire = body();
    // The pane reader drops a longer body whole, and with it the event: a
    // long message keeps the most whole characters that fit, and a mark.
    constexpr std::size_t kMaxBody = server::sniff::osc::OscTokenizer::kMaxBody;
    if (wire.size() > kMaxBody && out.contains("message")) {
        const std::string message = out["message"].get<std::string>();
        std::vector<std::size_t> starts;  // where each character begins
        for (std::size_t i = 0; i < message.size(); ++i)
            if ((static_cast<unsigned char>(message[i]) & 0xC0) != 0x80) starts.push_back(i);
        auto cut_at = [&](std::size_t keep) {
            out["message"] = message.substr(0, keep) + "…";
            wire = body();
            return wire.size() <= kMaxBody;
        };
        std::size_t lo = 0, hi = starts.size() - 1;  // the longest cut that fits lies in [lo, hi]
        while (lo < hi) {
            std::size_t mid = (lo + hi + 1) / 2;
            if (cut_at(starts[mid]))
                lo = mid;
            else
                hi = mid - 1;
        }
        cut_at(starts[lo]);
    }
    return "\x1b]" + wire + '\x07';
}

// The terminal of process `pid` and its parent, from /proc: the stand-in
// for `ps` where that program is missing.
std::pair<std::string, long> proc_tty_and_parent(long pid) {
    // Read without a stream: a process that exits during the read fails it
    // with ESRCH, which a stream would throw.
    std::string stat = platform::read_file(("/proc/" + std::to_string(pid) + "/stat").c_str()).value_or("");
    // The command name may hold spaces and parentheses; fields resume after the last ')'.
    auto close = stat.rfind(')');
    if (close == std::string::npos) return {"", 1};
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    long ppid = 1, pgrp = 0, session = 0;
    unsigned long tty_nr = 0;
    if (!(fields >> state >> ppid >> pgrp >> session >> tty_nr)) return {"", 1};
    if (tty_nr == 0) return {"?", ppid};
    auto dev = static_cast<dev_t>(tty_nr);
    unsigned maj = major(dev), min = minor(dev);
    if (maj >= 136 && maj <= 143) return {"pts/" + std::to_string((maj - 136) * 256 + min), ppid};
    if (maj == 4 && min < 64) return {"tty" + std::to_string(min), ppid};
    if (maj == 4) return {"ttyS" + std::to_string(min - 64), ppid};
    return {"?", ppid};
}

// A decimal process id with an optional sign; anything else counts as 1.
long parse_pid(const std::string& word) {
    if (word.empty()) return 1;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(word.c_str(), &end, 10);
    if (errno != 0 || end == word.c_str() || *end != '\0') return 1;
    return v;
}

void write_to_ancestor_tty(const std::string& bytes) {
    long pid = static_cast<long>(::getppid());
    bool use_proc = false;
    for (int runs = 0; pid >= 2 && runs < kMaxAncestors; ++runs) {
        std::string tty;
        long parent = 1;
        if (!use_proc) {
            platform::process::Command ps;
            ps.program = "ps";
            ps.args = {"-o", "tty=", "-o", "ppid=", "-p", std::to_string(pid)};
            auto out = platform::process::run(ps);
            if (!out) {
                use_proc = true;
            } else {
                std::istringstream words(out->out);
                std::string w1, w2;
                words >> w1 >> w2;
                tty = w1;
                parent = parse_pid(w2);
            }
        }
        if (use_proc) std::tie(tty, parent) = proc_tty_and_parent(pid);
        if (!tty.empty() && tty != "?" && tty != "??") {
            write_dev("/dev/" + tty, bytes);
            return;
        }
        pid = parent;
    }
}

bool valid_arg(const char* s) { return base::text::is_valid_utf8(s); }

}  // namespace

bool write_dev(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && errno != EINTR) ok = false;
    return ok;
}

void run_agent_hook(std::string_view agent_arg, std::string_view event_arg) {
    if (!std::getenv("LORV")) return;
    std::string agent(std::getenv("GROK_HOOK_EVENT") ? "grok" : agent_arg);
    std::string input = read_input();
    auto event = filter_event(agent, std::string(event_arg), input);
    if (!event) return;
    std::string bytes = notification(agent, *event, input);
    if (write_dev("/dev/tty", bytes)) return;
    write_to_ancestor_tty(bytes);
}

int agent_hook_main(int argc, const char* const* argv) {
    if (argc < 4 || !valid_arg(argv[2]) || !valid_arg(argv[3])) return 0;
    try {
        run_agent_hook(argv[2], argv[3]);
    } catch (...) {
        // An agent tool must never see the hook fail.
    }
    return 0;
}

}  // namespace lorv_core::agents::agent_hooks
