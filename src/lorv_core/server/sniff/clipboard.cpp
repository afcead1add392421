#include "lorv_core/server/sniff/clipboard.hpp"

#include <algorithm>
#include <array>

#include "lorv_core/base/base64.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/server/sniff/introducer.hpp"

namespace lorv_core::server::sniff::clipboard {

namespace {

using stream_segments::pass;

constexpr std::string_view kModeQuery = "?5522$p";
constexpr std::string_view kOscPrefix = "5522;";
constexpr std::array<std::string_view, 5> kMimes{"image/png", "image/jpeg", "image/jpg", "image/gif", "image/webp"};

void put_u16(std::string& out, std::size_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}

std::size_t get_u16(std::string_view s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | (static_cast<std::size_t>(static_cast<unsigned char>(s[at + 1])) << 8);
}

struct Meta {
    std::optional<std::string_view> type, id, mime, loc;
};

// Entries "key=value" separated by ":"; the first of each key counts.
Meta parse_meta(std::string_view meta) {
    Meta m;
    while (true) {
        std::size_t colon = meta.find(':');
        std::string_view entry = meta.substr(0, colon);
        if (std::size_t eq = entry.find('='); eq != std::string_view::npos) {
            std::string_view key = entry.substr(0, eq), value = entry.substr(eq + 1);
            auto take = [&](std::optional<std::string_view>& slot) {
                if (!slot) slot = value;
            };
            if (key == "type")
                take(m.type);
            else if (key == "id")
                take(m.id);
            else if (key == "mime")
                take(m.mime);
            else if (key == "loc")
                take(m.loc);
        }
        if (colon == std::string_view::npos) break;
        meta.remove_prefix(colon + 1);
    }
    return m;
}

std::optional<std::string> clean_id(std::optional<std::string_view> id) {
    if (!id) return std::nullopt;
    std::string s = sanitize_id(*id);
    if (s.empty()) return std::nullopt;
    return s;
}

std::optional<std::string_view> view(const std::optional<std::string>& s) {
    if (!s) return std::nullopt;
    return std::string_view(*s);
}

}  // namespace

std::string ClipboardWrite::encode_frame() const {
    std::string id_text = id.value_or("");
    std::string out;
    out.reserve(4 + mime.size() + id_text.size() + data.size());
    put_u16(out, mime.size());
    put_u16(out, id_text.size());
    out += mime;
    out += id_text;
    out += data;
    return out;
}

std::optional<ClipboardWrite> ClipboardWrite::decode_frame(std::string_view frame) {
    if (frame.size() < 4) return std::nullopt;
    std::size_t m = get_u16(frame, 0), n = get_u16(frame, 2);
    if (4 + m + n > frame.size()) return std::nullopt;
    std::string_view mime = frame.substr(4, m), id = frame.substr(4 + m, n), data = frame.substr(4 + m + n);
    if (data.size() > kMaxData) return std::nullopt;
    if (!base::text::is_valid_utf8(mime) || !base::text::is_valid_utf8(id)) return std::nullopt;
    ClipboardWrite w{std::string(mime), std::string(data), std::nullopt};
    if (n) w.id = std::string(id);
    return w;
}

std::string sanitize_id(std::string_view id) {
    std::string out;
    for (char c : id) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                    c == '-' || c == '.' || c == '_';
        if (keep) out.push_back(c);
    }
    return out;
}

std::string response_for(std::string_view type, std::optional<std::string_view> id, std::string_view status) {
    std::string out = "\x1b]5522;type=";
    out += type;
    out += ":status=";
    out += status;
    if (id) {
        std::string clean = sanitize_id(*id);
        if (!clean.empty()) {
            out += ":id=";
            out += clean;
        }
    }
    out += "\x1b\\";
    return out;
}

// --- parser -------------------------------------------------------------

void Parser::fail(std::string_view status, std::vector<Segment>& out) {
    write_->failed = true;
    write_->data.clear();
    write_->data.shrink_to_fit();
    out.emplace_back(Reply{response_for("write", view(write_->id), status)});
}

void Parser::overlong(std::vector<Segment>& out) {
    if (write_ && !write_->failed) fail("EINVAL", out);
}

void Parser::handle(std::string_view body, std::vector<Segment>& out) {
    std::size_t semi = body.find(';');
    std::string_view meta_text = body.substr(0, semi);
    std::string_view payload = semi == std::string_view::npos ? std::string_view{} : body.substr(semi + 1);
    if (!base::text::is_valid_utf8(meta_text)) return;
    Meta meta = parse_meta(meta_text);
    if (!meta.type) return;
    std::optional<std::string> id = clean_id(meta.id);

    if (*meta.type == "write") {
        const char* refusal = !allow_write            ? "EPERM"
                              : !has_controller       ? "EBUSY"
                              : meta.loc == "primary" ? "ENOSYS"
                                                      : nullptr;
        write_ = WriteState{{}, id, std::nullopt, refusal != nullptr};
        if (refusal) out.emplace_back(Reply{response_for("write", view(id), refusal)});
    } else if (*meta.type == "wdata") {
        feed_data(meta.mime.value_or(""), meta.mime.has_value(), payload, out);
    } else if (*meta.type == "read") {
        // Reading the clipboard is never offered to programs.
        out.emplace_back(Reply{response_for("read", view(id), "ENOSYS")});
    }
}

void Parser::feed_data(std::string_view mime_b64, bool has_mime, std::string_view payload, std::vector<Segment>& out) {
    if (!write_ || write_->failed) return;
    WriteState& w = *write_;
    if (!allow_write) return fail("EPERM", out);
    if (has_mime) {
        auto mime = base::base64::decode_strict(mime_b64);
        bool ok = mime && base::text::is_valid_utf8(*mime) &&
                  std::find(kMimes.begin(), kMimes.end(), *mime) != kMimes.end() && (!w.mime || *w.mime == *mime);
        auto data = ok ? base::base64::decode_strict(payload) : std::nullopt;
        ok = ok && data && !data->empty() && data->size() <= kMaxChunk && w.data.size() + data->size() <= kMaxData;
        if (!ok) return fail("EINVAL", out);
        if (!w.mime) w.mime = *mime;
        w.data += *data;
        return;
    }
    if (!payload.empty()) return fail("EINVAL", out);
    WriteState done = std::move(w);
    write_.reset();
    if (!done.mime || done.data.empty()) {
        out.emplace_back(Reply{response_for("write", view(done.id), "EINVAL")});
        return;
    }
    out.emplace_back(ClipboardWrite{std::move(*done.mime), std::move(done.data), std::move(done.id)});
}

// --- sniffer ------------------------------------------------------------

void ClipboardSniffer::set_controller(const std::optional<std::string>& controller, bool allow_write) {
    if (!bound_ || controller_ != controller) {
        parser_.drop_write();
        controller_ = controller;
        bound_ = true;
    }
    parser_.allow_write = controller.has_value() && allow_write;
    parser_.has_controller = controller.has_value();
}

bool ClipboardSniffer::fast_path(std::string_view chunk) const {
    if (state_ != State::Ground) return false;
    // Any OSC start sends the scan through states that outlive the chunk, so
    // only chunks without one (and without the mode query) skip it; the
    // result is then the same however the stream is cut.
    if (introducer::find(chunk, ']') != std::string_view::npos) return false;
    // Looked for by its rare end: most output has an ESC [ every few bytes.
    for (std::size_t at = chunk.find("$p"); at != std::string_view::npos; at = chunk.find("$p", at + 1)) {
        if (at >= 7 && chunk.substr(at - 7, 9) == "\x1b[?5522$p") return false;
    }
    // A chunk ending in a beginning of the mode query waits for the rest.
    std::string_view full = "\x1b[?5522$";
    for (std::size_t n = 1; n <= full.size() && n <= chunk.size(); ++n) {
        if (chunk.ends_with(full.substr(0, n))) return false;
    }
    return true;
}

void ClipboardSniffer::osc_complete(std::string_view terminator, std::vector<Segment>& out) {
    if (buffer_.size() > 4 && buffer_.starts_with(kOscPrefix)) {
        parser_.handle(std::string_view(buffer_).substr(kOscPrefix.size()), out);
    } else {
        pass(out, "\x1b]");
        pass(out, buffer_);
        pass(out, terminator);
    }
    buffer_.clear();
    state_ = State::Ground;
}

std::optional<std::vector<Segment>> ClipboardSniffer::sniff(std::string_view chunk) {
    if (fast_path(chunk)) return std::nullopt;
    std::vector<Segment> out;
    std::size_t i = 0;
    // A read that began inside a sequence (one in seven of colour-heavy
    // output's, cut after an ESC or ESC [) is scanned only until it is back
    // in the ground state: the rest goes on whole when nothing in it is this
    // scanner's.
    bool rest_tried = state_ == State::Ground;
    while (i < chunk.size()) {
        switch (state_) {
            case State::Ground: {
                if (!rest_tried) {
                    rest_tried = true;
                    if (fast_path(chunk.substr(i))) {
                        pass(out, chunk.substr(i));
                        i = chunk.size();
                        break;
                    }
                }
                std::size_t esc = chunk.find('\x1b', i);
                std::size_t end = esc == std::string_view::npos ? chunk.size() : esc;
                pass(out, chunk.substr(i, end - i));
                i = end;
                if (esc != std::string_view::npos) {
                    state_ = State::Escape;
                    ++i;
                }
                break;
            }
            case State::Escape: {
                char c = chunk[i];
                if (c == '[' || c == ']') {
                    buffer_.clear();
                    state_ = c == '[' ? State::Csi : State::Osc;
                    ++i;
                } else {
                    pass(out, "\x1b");
                    state_ = State::Ground;
                }
                break;
            }
            case State::Csi: {
                buffer_.push_back(chunk[i++]);
                if (buffer_ == kModeQuery) {
                    out.emplace_back(Reply{parser_.allow_write ? "\x1b[?5522;1$y" : "\x1b[?5522;2$y"});
                    buffer_.clear();
                    state_ = State::Ground;
                } else if (!kModeQuery.starts_with(buffer_)) {
                    pass(out, "\x1b[");
                    pass(out, buffer_);
                    buffer_.clear();
                    state_ = State::Ground;
                }
                break;
            }
            case State::Osc: {
                char c = chunk[i++];
                if (c == '\x07') {
                    osc_complete("\x07", out);
                } else if (c == '\x1b') {
                    state_ = State::OscEscape;
                } else {
                    buffer_.push_back(c);
                    std::size_t semi = buffer_.find(';');
                    bool ok = semi != std::string::npos ? std::string_view(buffer_).substr(0, semi) == "5522"
                                                        : std::string_view("5522").starts_with(buffer_);
                    if (!ok) {
                        pass(out, "\x1b]");
                        pass(out, buffer_);
                        buffer_.clear();
                        state_ = State::Foreign;
                    } else if (semi != std::string::npos && buffer_.size() > kMaxBody) {
                        buffer_.clear();
                        state_ = State::Overlong;
                    }
                }
                break;
            }
            case State::OscEscape: {
                char c = chunk[i];
                if (c == ']') {
                    buffer_.clear();
                    state_ = State::Osc;
                    ++i;
                } else if (c == '\\') {
                    osc_complete("\x1b\\", out);
                    ++i;
                } else {
                    buffer_.clear();
                    pass(out, "\x1b");
                    state_ = State::Ground;
                }
                break;
            }
            case State::Foreign: {
                std::size_t j = i;
                while (j < chunk.size() && chunk[j] != '\x07' && chunk[j] != '\x1b') ++j;
                if (j == chunk.size()) {
                    pass(out, chunk.substr(i));
                    i = j;
                    break;
                }
                pass(out, chunk.substr(i, j + 1 - i));
                state_ = chunk[j] == '\x07' ? State::Ground : State::ForeignEscape;
                i = j + 1;
                break;
            }
            case State::ForeignEscape: {
                char c = chunk[i++];
                pass(out, std::string_view(&c, 1));
                state_ = c == '\\' ? State::Ground : State::Foreign;
                break;
            }
            case State::Overlong: {
                std::size_t j = i;
                while (j < chunk.size() && chunk[j] != '\x07' && chunk[j] != '\x1b') ++j;
                if (j == chunk.size()) {
                    i = j;
                    break;
                }
                if (chunk[j] == '\x07') {
                    parser_.overlong(out);
                    state_ = State::Ground;
                } else {
                    state_ = State::OverlongEscape;
                }
                i = j + 1;
                break;
            }
            case State::OverlongEscape: {
                char c = chunk[i++];
                if (c == ']') {
                    buffer_.clear();
                    state_ = State::Osc;
                } else if (c == '\\') {
                    parser_.overlong(out);
                    state_ = State::Ground;
                } else {
                    state_ = State::Overlong;
                }
                break;
            }
        }
    }
    return out;
}

}  // namespace lorv_core::server::sniff::clipboard
