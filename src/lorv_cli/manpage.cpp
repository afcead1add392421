#include "lorv_cli/manpage.hpp"

#include <array>
#include <span>
#include <vector>

namespace lorv_cli::manpage {

namespace {

struct Entry {
    std::string_view term;
    std::string_view text;
};

// What the client's exit status means; the verbs' handlers set the ones
// past 2 (commands.cpp, commands_wait.cpp, interrupts.cpp).
constexpr std::array kExitStatuses{
    Entry{"0", "The verb succeeded."},
    Entry{"1", "The verb failed; standard error says why. `doctor` exits 1 when the server is unreachable, `wait` "
               "when the pane exited before reaching the awaited state or its freeness cannot be determined, "
               "`pane close` when a pane could not be closed."},
    Entry{"2", "The command line was not understood: an unknown verb, a missing or malformed argument."},
    Entry{"124", "`wait` timed out before the pane reached an awaited state."},
    Entry{"N", "`run` exits with the command's own exit status (1 when it could not be determined)."},
    Entry{"128+N", "`run` was interrupted by signal N: the command was ended in its pane, or keeps running there "
                   "with --keep."},
};

constexpr std::array kEnvironment{
    Entry{"LORV_CONFIG_DIR", "The configuration directory, and with it the server the client talks to. Set "
                             "inside every lorv shell."},
    Entry{"LORV_PANE", "The pane of the shell the client runs in (%N); the default of every verb that takes a "
                       "pane address."},
    Entry{"LORV_WS", "The workspace of the shell the client runs in; the default of every verb that takes a "
                     "workspace address."},
    Entry{"LORV_SERVER_EXE", "The server executable `server start` runs; else lorv-server beside the client, else "
                             "on PATH."},
    Entry{"LORV_APP", "The interface executable the client opens a window with; else lorv-app beside the client, "
                      "else on PATH."},
};

void add_entries(std::string& page, std::span<const Entry> entries) {
    for (const auto& e : entries) page += ".TP\n.B " + escape(e.term) + "\n" + escape(e.text) + "\n";
}

// Every verb and group below `level`, depth first, as its words.
void collect_paths(const argparse::Command& level, const std::vector<std::string>& prefix,
                   std::vector<std::vector<std::string>>& out) {
    for (const auto& sub : level.subs) {
        auto path = prefix;
        path.push_back(sub.name);
        out.push_back(path);
        collect_paths(sub, path, out);
    }
}

std::string joined(const std::vector<std::string>& words) {
    std::string s;
    for (const auto& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

// A screen of the program's own help, line for line.
std::string verbatim(std::string_view text) {
    std::string out = ".nf\n";
    out += escape(text);
    if (!out.ends_with('\n')) out += '\n';
    out += ".fi\n";
    return out;
}

std::string header(std::string_view program, std::string_view version, std::string_view summary) {
    std::string upper(program);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return ".TH " + upper + " 1 \"\" \"lorv " + std::string(version) + "\" \"User Commands\"\n.SH NAME\n" +
           std::string(program) + " \\- " + escape(summary) + "\n";
}

}  // namespace

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    bool line_start = true;
    for (char c : text) {
        if (line_start && (c == '.' || c == '\'')) out += "\\&";
        line_start = c == '\n';
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

std::string section_title(std::string_view path) { return "lorv " + std::string(path); }

std::string client_page(const argparse::Command& root) {
    std::string page = header(root.name, root.version.value_or(""), root.about);
    page += ".SH SYNOPSIS\n.B lorv\n[\\fIOPTIONS\\fR] [\\fIPATH\\fR]\n.br\n.B lorv\n[\\fIOPTIONS\\fR] "
            "\\fIVERB\\fR [\\fIARGS\\fR]\n";
    page += ".SH DESCRIPTION\n" + verbatim(argparse::help_text(root, {}, true));
    page += ".SH VERBS\n";
    std::vector<std::vector<std::string>> paths;
    collect_paths(root, {}, paths);
    for (const auto& path : paths)
        page += ".SS \"" + escape(section_title(joined(path))) + "\"\n" + verbatim(argparse::help_text(root, path, true));
    page += ".SH \"EXIT STATUS\"\n";
    add_entries(page, kExitStatuses);
    page += ".SH ENVIRONMENT\n";
    add_entries(page, kEnvironment);
    page += ".SH \"SEE ALSO\"\n.BR lorv\\-app (1),\n.BR lorv\\-server (1)\n";
    return page;
}

std::string usage_page(std::string_view program, std::string_view version, std::string_view summary,
                       std::string_view usage) {
    std::string page = header(program, version, summary);
    page += ".SH DESCRIPTION\n" + verbatim(usage);
    page += ".SH ENVIRONMENT\n";
    add_entries(page, std::span(kEnvironment).first(1));
    page += ".SH \"SEE ALSO\"\n.BR lorv (1)\n";
    return page;
}

}  // namespace lorv_cli::manpage
