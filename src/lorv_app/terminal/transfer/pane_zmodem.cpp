/*
 * Drives file transfers between a pane's shell and the user's pickers. poll_zmodem is the engine:
 * it starts a session when the pipe reports one, checks its timeout and pumps diverted bytes
 * through it, sending the replies. A picker's answer turns a waiting session into a running one
 * and polls again. zmodem_ holds a value exactly while a transfer is in progress, and
 * finish_zmodem is the one place that clears it, together with the picker flag and the pipe's
 * diversion.
 */
#include "lorv_app/terminal/transfer/pane_zmodem.hpp"

#include <algorithm>

#include "lorv_core/base/log.hpp"

namespace lorv_app::terminal::transfer {

namespace log = lorv_core::base::log;
using lorv_core::base::Error;
using lorv_core::base::ErrorKind;
using lorv_core::base::fail;

namespace {

constexpr std::string_view kTarget = "lorv_app::terminal::transfer";
constexpr std::uint8_t kCtrlC = 0x03;

std::unexpected<Error> refused(std::string message) { return fail(ErrorKind::Other, std::move(message)); }

// A pump's failure as one message: its error, or a failed outcome.
std::optional<std::string> pump_failure(const Result<Pumped>& p) {
    if (!p) return p.error().to_string();
    if (auto* f = std::get_if<Failed>(&p->outcome)) return f->message;
    return std::nullopt;
}

}  // namespace

void PaneZmodem::send(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty() && hooks_.send_input) hooks_.send_input(bytes);
}

// For a start that fails before its session is stored in zmodem_, so only the pipe has to be ended
// and the far side told. log_format is checked at run time and must take one argument.
void PaneZmodem::fail_to_start(std::string_view log_format, const std::string& message) {
    log::warn(kTarget, fmt::runtime(log_format), message);
    pipe_->end();
    send(Bytes(kAbortLength, tarnwire::CAN));
}

void PaneZmodem::start_receive() {
    ZmodemSession s;
    s.kind = AwaitingFolder{tarnwire::Receiver{}};
    s.last_activity = hooks_.now();
    send(opening_header(Kind::Receive));
    zmodem_ = std::move(s);
    zmodem_picker_open_ = true;
    if (hooks_.arm_watchdog) hooks_.arm_watchdog();
    // The picker is asked for last, so an answer given from inside the hook already finds the
    // session waiting.
    if (hooks_.open_folder_picker) hooks_.open_folder_picker();
}

void PaneZmodem::start_send() {
    ZmodemSession s;
    // What was diverted so far goes to the session first, so the pump with no new input below can
    // work on it. Its reply follows the opening header in the same message.
    s.pending = pipe_->take_inbound();
    s.kind = AwaitingFiles{tarnwire::Sender{}};
    s.last_activity = hooks_.now();
    Bytes out = opening_header(Kind::Send);
    auto p = s.pump({}, hooks_.now());
    if (auto failure = pump_failure(p)) return fail_to_start("zmodem send handshake failed: {}", *failure);
    out.insert(out.end(), p->out.begin(), p->out.end());
    send(out);
    zmodem_ = std::move(s);
    if (hooks_.arm_watchdog) hooks_.arm_watchdog();
    if (!zmodem_picker_open_) {
        zmodem_picker_open_ = true;
        if (hooks_.open_file_picker) hooks_.open_file_picker();
    }
}

void PaneZmodem::poll_zmodem() {
    switch (pipe_->take_kind()) {
        case Kind::Receive:
            start_receive();
            break;
        case Kind::Send:
            start_send();
            break;
        case Kind::None:
            break;
    }
    if (!zmodem_) return;
    bool waiting = std::holds_alternative<AwaitingFolder>(zmodem_->kind) ||
                   std::holds_alternative<AwaitingFiles>(zmodem_->kind);
    // A person choosing files gets 120 s, a running transfer 45 s: after 60 s without activity a
    // Receive ends while an AwaitingFolder goes on.
    auto limit = waiting ? kPickerTimeout : kTransferTimeout;
    if (hooks_.now() - zmodem_->last_activity > limit) {
        finish_zmodem(false, waiting ? "file picker timed out" : "transfer timed out");
        return;
    }
    // The result is held here by value, so its output and message remain usable after
    // finish_zmodem has destroyed the session.
    auto p = zmodem_->pump(pipe_->take_inbound(), hooks_.now());
    if (!p) {
        log::warn(kTarget, "zmodem transfer error: {}", p.error().to_string());
        finish_zmodem(false, p.error().to_string());
        return;
    }
    if (auto* d = std::get_if<Done>(&p->outcome)) {
        // The pipe ends before the last bytes go out: the far program can
        // exit as soon as it has them, and the shell's prompt that follows
        // belongs to the terminal, not to the transfer's queue, which the
        // end empties.
        finish_zmodem(true, d->message);
        send(p->out);
        return;
    }
    // On a failure the session's own last bytes go out before the abort sequence that
    // finish_zmodem sends.
    send(p->out);
    if (auto* f = std::get_if<Failed>(&p->outcome))
        finish_zmodem(false, f->message);
    else if (hooks_.repaint)
        hooks_.repaint();
}

// message must not refer to anything inside zmodem_, which is destroyed first. From that point
// gate_input lets typing through again and the next watchdog_tick returns false.
void PaneZmodem::finish_zmodem(bool ok, const std::string& message) {
    zmodem_.reset();
    zmodem_picker_open_ = false;
    pipe_->end();
    if (!ok) {
        log::warn(kTarget, "zmodem failed: {}", message);
        send(Bytes(kAbortLength, tarnwire::CAN));
    } else {
        pipe_->swallow_trailer();
        log::info(kTarget, "zmodem: {}", message);
    }
    if (hooks_.repaint) hooks_.repaint();
}

// Needs a session in zmodem_. The folder is made before the state changes, and the bytes are
// returned for the caller to send.
Result<Bytes> PaneZmodem::accept_folder(const std::filesystem::path& folder) {
    auto* waiting = std::get_if<AwaitingFolder>(&zmodem_->kind);
    if (!waiting) return refused("zmodem receive is not waiting for a folder");
    if (auto ok = create_private_folder(folder); !ok) return fail(std::move(ok.error()));
    if (!waiting->receiver) return refused("zmodem receive lost its handshake state");
    // waiting points into the variant being replaced: the receiver is moved into the new value
    // before the assignment destroys the old one, and waiting must not be used afterwards.
    zmodem_->kind = Receive{folder, std::nullopt, std::nullopt, std::move(*waiting->receiver), UniqueFd{}};
    zmodem_->last_activity = hooks_.now();
    auto p = zmodem_->pump({}, hooks_.now());
    if (auto failure = pump_failure(p)) return refused(*failure);
    return std::move(p->out);
}

void PaneZmodem::folder_chosen(const std::optional<std::filesystem::path>& folder) {
    zmodem_picker_open_ = false;
    if (!folder) return finish_zmodem(false, "file picker cancelled");
    // The transfer may have timed out or been cancelled while the picker was open; a late choice
    // is then dropped.
    if (!zmodem_) return;
    auto out = accept_folder(*folder);
    if (!out) {
        log::warn(kTarget, "zmodem receive folder rejected: {}", out.error().to_string());
        return finish_zmodem(false, out.error().to_string());
    }
    send(*out);
    // Handles what was diverted in the meantime at once instead of at the next output or tick.
    poll_zmodem();
}

Result<Bytes> PaneZmodem::accept_files(const std::vector<std::filesystem::path>& paths) {
    if (!std::holds_alternative<AwaitingFiles>(zmodem_->kind)) return refused("zmodem send is not waiting for files");
    auto files = open_uploads(paths);
    if (!files) return fail(std::move(files.error()));
    if (files->empty()) return refused("no regular files selected");
    auto p = zmodem_->pump({}, hooks_.now());
    if (auto failure = pump_failure(p)) return refused(*failure);
    // Looked up only after the pump, which works on the same session.
    auto* waiting = std::get_if<AwaitingFiles>(&zmodem_->kind);
    if (!waiting || !waiting->sender) return refused("zmodem send is not waiting for files");
    // From here the waiting state has given up its sender, so a failure below cannot be retried;
    // files_chosen ends the session on any error.
    tarnwire::Sender sender = std::move(*waiting->sender);
    SendFile first = std::move(files->front());
    files->pop_front();
    if (auto ok = offer_file(sender, first); !ok)
        return refused(fmt::format("zmodem start_file: {}", ok.error().debug()));
    Bytes out = std::move(p->out);
    // The pump's bytes go first, then the file offer. The queue is copied before advance_outgoing
    // tells the sender how much was taken.
    auto queued = sender.drain_outgoing();
    out.insert(out.end(), queued.begin(), queued.end());
    sender.advance_outgoing(queued.size());
    // Progress reads first before the next statement moves it away.
    zmodem_->progress = Progress{first.name, 0, first.size, 0};
    zmodem_->kind = Send{std::move(sender), std::move(*files), std::move(first)};
    zmodem_->last_activity = hooks_.now();
    return out;
}

void PaneZmodem::files_chosen(const std::vector<std::filesystem::path>& paths) {
    zmodem_picker_open_ = false;
    if (paths.empty()) return finish_zmodem(false, "file picker cancelled");
    if (!zmodem_) return;
    auto out = accept_files(paths);
    if (!out) {
        log::warn(kTarget, "zmodem send rejected: {}", out.error().to_string());
        return finish_zmodem(false, out.error().to_string());
    }
    send(*out);
    poll_zmodem();
}

bool PaneZmodem::watchdog_tick() {
    if (zmodem_) poll_zmodem();
    // Read after the poll, which may itself have ended the transfer.
    return zmodem_.has_value();
}

bool PaneZmodem::gate_input(std::span<const std::uint8_t> bytes) {
    if (!zmodem_) return false;
    // The whole message must be the cancel key: Ctrl+C within a longer paste is swallowed without
    // cancelling. The empty test is needed because all_of is true for no bytes.
    bool cancel = (bytes.size() == 1 && bytes[0] == kCtrlC) ||
                  (!bytes.empty() && std::ranges::all_of(bytes, [](std::uint8_t b) { return b == tarnwire::CAN; }));
    if (cancel) finish_zmodem(false, "cancelled");
    return true;
}

TransferState PaneZmodem::state() const {
    TransferState s;
    // Filled in even with no session, when the phase stays Idle.
    s.picker_open = zmodem_picker_open_;
    if (!zmodem_) return s;
    s.progress = zmodem_->progress;
    // The last branch takes whatever is left, so a new session kind would show as Sending until it
    // gets a branch of its own.
    s.phase = std::visit(
        [](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, AwaitingFolder>)
                return TransferState::Phase::AwaitingFolder;
            else if constexpr (std::is_same_v<K, AwaitingFiles>)
                return TransferState::Phase::AwaitingFiles;
            else if constexpr (std::is_same_v<K, Receive>)
                return TransferState::Phase::Receiving;
            else
                return TransferState::Phase::Sending;
        },
        zmodem_->kind);
    return s;
}

}  // namespace lorv_app::terminal::transfer
