#include "lorv_app/window/model/session.hpp"

#include "lorv_core/base/text.hpp"

namespace lorv_app::window::model {

namespace base_text = lorv_core::base::text;

SessionPane SessionPane::split(pane_tree::Axis axis, float ratio, SessionPane first, SessionPane second) {
    SessionPane p;
    p.node = Split{axis, ratio, std::make_unique<SessionPane>(std::move(first)),
                   std::make_unique<SessionPane>(std::move(second))};
    return p;
}

SessionPane& SessionPane::operator=(const SessionPane& o) {
    if (this == &o) return *this;
    if (const auto* l = o.as_leaf()) {
        node = *l;
    } else {
        const auto& s = *o.as_split();
        node = Split{s.axis, s.ratio, std::make_unique<SessionPane>(*s.first), std::make_unique<SessionPane>(*s.second)};
    }
    return *this;
}

std::optional<std::vector<std::string>> split_shell_args(std::string_view in) {
    enum class Quote { None,
                       Single,
                       Double };
    std::vector<std::string> out;
    std::string word;
    bool started = false;
    Quote quote = Quote::None;
    std::size_t i = 0;
    while (i < in.size()) {
        const char c = in[i];
        switch (quote) {
            case Quote::None:
                if (std::size_t n = base_text::space_at(in, i)) {
                    if (started) out.push_back(std::move(word));
                    word.clear();
                    started = false;
                    i += n;
                    continue;
                }
                if (c == '\'')
                    quote = Quote::Single;
                else if (c == '"')
                    quote = Quote::Double;
                else
                    word += c;
                started = true;
                break;
            case Quote::Single:
                if (c == '\'')
                    quote = Quote::None;
                else
                    word += c;
                break;
            case Quote::Double:
                if (c == '"') {
                    quote = Quote::None;
                } else if (c == '\\' && i + 1 < in.size() && (in[i + 1] == '"' || in[i + 1] == '\\')) {
                    word += in[i + 1];
                    ++i;
                } else {
                    word += c;
                }
                break;
        }
        ++i;
    }
    if (quote != Quote::None) return std::nullopt;
    if (started) out.push_back(std::move(word));
    return out;
}

}  // namespace lorv_app::window::model
