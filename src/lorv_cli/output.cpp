#include "lorv_cli/output.hpp"

#include <cmath>

#include "lorv_cli/words.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_cli::output {

namespace text = lorv_core::base::text;
using lorv_core::layout::machine::Axis;

namespace {

std::string lower_ascii(std::string_view s) { return text::ascii_lower(s); }

}  // namespace

std::string table(const std::vector<std::string>& headers, const std::vector<Row>& given) {
    // Cells carry names, titles and directories that programs in panes set:
    // each is shown on its one line, whatever it holds.
    std::vector<Row> rows;
    rows.reserve(given.size());
    for (const auto& row : given) {
        Row& shown = rows.emplace_back();
        for (const auto& cell : row) shown.push_back(inline_text(cell));
    }
    std::vector<std::size_t> widths;
    for (const auto& h : headers) widths.push_back(words::char_count(h));
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], words::char_count(row[i]));
    std::string out;
    render_row(out, headers, widths);
    for (const auto& row : rows) render_row(out, row, widths);
    return out;
}

void render_row(std::string& out, const Row& cells, const std::vector<std::size_t>& widths) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) line += "  ";
        line += cells[i];
        if (i < widths.size()) {
            std::size_t n = words::char_count(cells[i]);
            if (n < widths[i]) line.append(widths[i] - n, ' ');
        }
    }
    out += text::trim_end(line);
    out += '\n';
}

void render_node(std::string& out, const lorv_core::layout::machine::PaneNode& node,
                 const lorv_core::layout::machine::Machine& machine, std::size_t depth) {
    std::string indent(depth * 2, ' ');
    if (const auto* split = node.as_split()) {
        long percent = std::lround(static_cast<double>(split->ratio) * 100.0);
        out += indent + (split->axis == Axis::Horizontal ? "h " : "v ") + std::to_string(percent) + "%\n";
        render_node(out, *split->a, machine, depth + 1);
        render_node(out, *split->b, machine, depth + 1);
        return;
    }
    auto pane = node.as_leaf()->pane;
    out += indent + "%" + std::to_string(pane);
    for (const auto& rec : machine.panes) {
        if (rec.id != pane) continue;
        if (rec.cwd) out += "  " + inline_text(*rec.cwd);
        break;
    }
    out += '\n';
}

std::string agents_table(const std::vector<AgentRow>& states) {
    if (states.empty()) return "no agents running\n";
    static constexpr std::string_view kStatus[] = {"idle", "working", "waiting", "done"};
    std::vector<Row> rows;
    for (const auto& s : states)
        rows.push_back({"%" + std::to_string(s.pane_id),
                        s.agent ? lower_ascii(lorv_core::config::cli_agent::debug_name(*s.agent)) : "-",
                        std::string(kStatus[static_cast<std::size_t>(s.status)]),
                        s.message ? *s.message : "-"});
    return table({"PANE", "AGENT", "STATUS", "MESSAGE"}, rows);
}

std::string inline_text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t len = 1;
        char32_t c = text::decode_utf8(s.substr(i), len);
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
            out += ' ';
        else if (c == 0xFFFD)
            out += "\xEF\xBF\xBD";  // never pass a stray byte on
        else
            out.append(s.substr(i, len));
        i += len;
    }
    return out;
}

std::string path_leaf(std::string_view path) {
    std::string_view rest = path;
    while (!rest.empty() && (rest.back() == '/' || rest.back() == '\\')) rest.remove_suffix(1);
    if (rest.empty()) return std::string(path);
    auto cut = rest.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? rest : rest.substr(cut + 1));
}

namespace {

std::string raw_tab_label(const lorv_core::layout::tab_view::TabView& view) {
    using Kind = lorv_core::layout::tab_view::TabLabel::Kind;
    auto label = view.label();
    switch (label.kind) {
        case Kind::Name:
        case Kind::Title:
            return std::string(label.text);
        case Kind::OscTitle: {
            std::string_view t = lorv_core::layout::tab_view::strip_host_prefix(label.text);
            if (t.starts_with('/') || t.starts_with('~')) return path_leaf(t);
            if (words::char_count(t) > 40) return std::string(text::first_chars(t, 39)) + "…";
            return std::string(t);
        }
        case Kind::Agent:
            return label.agent ? std::string(lorv_core::config::cli_agent::label(*label.agent)) : "-";
        case Kind::Cwd:
            return path_leaf(label.text);
        case Kind::Untitled:
            return "-";
    }
    return "-";
}

}  // namespace

std::string tab_label(const lorv_core::layout::tab_view::TabView& view) { return inline_text(raw_tab_label(view)); }

}  // namespace lorv_cli::output
