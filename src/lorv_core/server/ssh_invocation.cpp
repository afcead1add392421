#include "lorv_core/server/ssh_invocation.hpp"

#include <string_view>

#include "lorv_core/platform/proc_info.hpp"

namespace lorv_core::server::remote {

namespace {

std::string_view last_component(std::string_view word) {
    std::size_t slash = word.rfind('/');
    return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

// ssh options whose argument may be the next word.
bool takes_argument(char c) {
    return std::string_view("BDEFIJLOQRSWbceilmopw").find(c) != std::string_view::npos;
}

struct Parsed {
    SshInvocation inv;
    std::size_t destination_index = 0;
};

std::optional<Parsed> parse(const std::vector<std::string>& words) {
    if (words.empty() || last_component(words[0]) != "ssh") return std::nullopt;
    Parsed p;
    p.inv.argv.push_back(words[0]);
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        p.inv.argv.push_back(w);
        // The command lines of saved hosts end their options with "--";
        // a destination that still looks like an option is nobody's host.
        if (w == "--") {
            if (i + 1 >= words.size() || words[i + 1].empty() || words[i + 1][0] == '-') return std::nullopt;
            p.inv.argv.push_back(words[++i]);
            p.inv.destination = words[i];
            p.destination_index = i;
            return p;
        }
        if (w.size() <= 1 || w[0] != '-') {
            p.inv.destination = w;
            p.destination_index = i;
            return p;
        }
        if (w.starts_with("--") || w == "-W" || w == "-w" || w == "-L" || w == "-R" || w == "-D" || w == "-N" ||
            w == "-f") {
            return std::nullopt;
        }
        p.inv.options.push_back(w);
        if (takes_argument(w[1]) && w.size() == 2) {
            if (i + 1 >= words.size()) return std::nullopt;
            ++i;
            p.inv.options.push_back(words[i]);
            p.inv.argv.push_back(words[i]);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::string>> foreground_argv(pid_t pid) {
    return platform::proc_info::cmdline(pid);
}

bool argv_requests_tty(const std::vector<std::string>& words) {
    for (const auto& w : words) {
        if (w == "--") return false;
        if (w == "-t" || w == "-tt") return true;
        if (w.size() >= 2 && w[0] == '-' && w[1] != '-' && w.find('t') != std::string::npos &&
            w.find('T') == std::string::npos) {
            return true;
        }
    }
    return false;
}

std::optional<SshInvocation> parse_ssh_invocation(const std::vector<std::string>& words) {
    auto p = parse(words);
    if (!p) return std::nullopt;
    if (p->destination_index + 1 < words.size() && !argv_requests_tty(words)) return std::nullopt;
    return std::move(p->inv);
}

std::optional<std::string> ssh_remote_command(const std::vector<std::string>& words) {
    auto p = parse(words);
    if (!p || p->destination_index + 1 >= words.size() || !argv_requests_tty(words)) return std::nullopt;
    std::string out;
    for (std::size_t i = p->destination_index + 1; i < words.size(); ++i) {
        if (!out.empty()) out += ' ';
        out += words[i];
    }
    return out;
}

}  // namespace lorv_core::server::remote
