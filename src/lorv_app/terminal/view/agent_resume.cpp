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
    return build(facts, &cli::fork_command, "fork");
}

}  // namespace lorv_app::terminal::view
