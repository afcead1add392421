#include "lorv_app/terminal/view/agent_resume.hpp"

#include "lorv_app/shell/shell_quote.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::terminal::view {

namespace cli = lorv_core::config::cli_agent;
namespace log = lorv_core::base::log;

namespace {

constexpr std::string_view kAgentResumeLog = "lorv_app::terminal::view";

// The catalogue's command is made of its fixed words, the checked id and
// the launch flags it kept; each is quoted again so that nothing in them
// can reach the shell as syntax.
std::string quote_words(std::string_view line) {
    using lorv_app::shell::QuoteStyle;
    std::string out;
    std::size_t i = 0;
    while (i <= line.size()) {
        std::size_t end = line.find(' ', i);
        if (end == std::string_view::npos) end = line.size();
        if (end > i) {
            if (!out.empty()) out += ' ';
            out += lorv_app::shell::quote_as(line.substr(i, end - i), QuoteStyle::Posix);
        }
        i = end + 1;
    }
    return out;
}

using Builder = std::optional<std::string> (*)(cli::CLIAgent, std::string_view,
                                               const std::optional<std::vector<std::string>>&);

std::optional<std::string> build(const AgentResume& f, Builder make, std::string_view what) {
    if (!f.agent || !f.session_id) return std::nullopt;
    auto line = make(*f.agent, *f.session_id, f.argv);
    if (!line) {
        log::warn(kAgentResumeLog, "not typing a {} command for {}: the session id or its arguments were refused", what,
                  cli::label(*f.agent));
        return std::nullopt;
    }
    return quote_words(*line);
}

// The program the agent was started as, when the launch named it by a path
// ("~/bin/claude", "/opt/agents/codex"); none for a bare name or a start
// through another program (an interpreter, a launcher).
std::optional<std::string> launched_program(cli::CLIAgent agent, const std::optional<std::vector<std::string>>& argv) {
    if (!argv) return std::nullopt;
    for (const auto& word : *argv) {
        // Variables set for the run come first ("DEBUG=1 ~/bin/claude").
        const auto eq = word.find('='), slash = word.find('/');
        if (eq != std::string::npos && eq > 0 && (slash == std::string::npos || eq < slash)) continue;
        if (slash == std::string::npos || cli::detect_from_argv_with({word}, {}) != agent) return std::nullopt;
        return word;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> agent_resume_command(const AgentResume& facts, bool restore_enabled) {
    if (!restore_enabled) {
        if (facts.agent && facts.session_id)
            log::info(kAgentResumeLog, "agent session restore is off; {} comes back as a plain shell", cli::label(*facts.agent));
        return std::nullopt;
    }
    return build(facts, &cli::resume_command, "resume");
}

std::optional<std::string> agent_fork_command(const AgentResume& facts) {
    auto line = build(facts, &cli::fork_command, "fork");
    if (!line || !facts.agent) return line;
    // The fork runs the program that is running: the catalogue's command
    // begins with the agent's bare name, which may not be the one on PATH.
    auto program = launched_program(*facts.agent, facts.argv);
    if (!program) return line;
    const std::size_t bare = line->find(' ');
    // A "~/" the user typed stays the shell's to expand.
    const bool home = program->starts_with("~/");
    return (home ? "~/" : "") + lorv_app::shell::quote_as(home ? program->substr(2) : *program, lorv_app::shell::QuoteStyle::Posix) +
           (bare == std::string::npos ? std::string() : line->substr(bare));
}

}  // namespace lorv_app::terminal::view
