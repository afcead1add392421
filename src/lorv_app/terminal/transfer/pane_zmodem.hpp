#pragma once
// The transfer side of a terminal pane: notices a transfer the reader
// thread saw start, asks for the folder or the files, runs the session on
// the diverted output, times it out, lets the user cancel it, and ends it
// (with the abort sequence when it failed). Everything runs on the thread
// that owns the pane; the pane reaches the shell and its pickers through
// the hooks.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lorv_app/terminal/transfer/zmodem_session.hpp"

namespace lorv_app::terminal::transfer {

// What the pane gives its transfers.
struct PaneHooks {
    // One Input message to the pane's shell.
    std::function<void(std::span<const std::uint8_t>)> send_input;
    // Ask the user for a download folder / the files to upload; the answer
    // comes back through folder_chosen / files_chosen (empty: cancelled).
    std::function<void()> open_folder_picker;
    std::function<void()> open_file_picker;
    // Start a task that calls watchdog_tick every 5 s until it says stop.
    std::function<void()> arm_watchdog;
    std::function<void()> repaint;
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
};

// What a view shows of the transfer.
struct TransferState {
    enum class Phase : std::uint8_t { Idle,
                                      AwaitingFolder,
                                      AwaitingFiles,
                                      Receiving,
                                      Sending };
    Phase phase = Phase::Idle;
    Progress progress{};
    bool picker_open = false;
    bool operator==(const TransferState&) const = default;
};

class PaneZmodem {
public:
    static constexpr std::chrono::seconds kPickerTimeout{120};
    static constexpr std::chrono::seconds kTransferTimeout{45};
    static constexpr std::chrono::seconds kWatchdogPeriod{5};
    // Eight CAN bytes: the abort sequence sent when a transfer fails.
    static constexpr std::size_t kAbortLength = 8;

    PaneZmodem(std::shared_ptr<ZmodemPipe> pipe, PaneHooks hooks) : pipe_(std::move(pipe)), hooks_(std::move(hooks)) {}

    // On every output wake-up and watchdog tick: starts a transfer the
    // reader saw, times out a stalled one, feeds it what was diverted.
    void poll_zmodem();
    // Ends the transfer: ok carries the success message, else the failure.
    void finish_zmodem(bool ok, const std::string& message);
    // The pickers' answers.
    void folder_chosen(const std::optional<std::filesystem::path>& folder);
    void files_chosen(const std::vector<std::filesystem::path>& paths);
    // The watchdog's tick; false when the watchdog can stop.
    bool watchdog_tick();
    // Input on its way to the shell: while a transfer runs it is swallowed
    // (true), and a lone Ctrl+C or a run of CAN bytes cancels the transfer.
    bool gate_input(std::span<const std::uint8_t> bytes);

    bool running() const { return zmodem_.has_value(); }
    TransferState state() const;

private:
    void start_receive();
    void start_send();
    void fail_to_start(std::string_view log_format, const std::string& message);
    void send(std::span<const std::uint8_t> bytes);
    Result<Bytes> accept_folder(const std::filesystem::path& folder);
    Result<Bytes> accept_files(const std::vector<std::filesystem::path>& paths);

    std::shared_ptr<ZmodemPipe> pipe_;
    PaneHooks hooks_;
    std::optional<ZmodemSession> zmodem_{};
    bool zmodem_picker_open_ = false;
};

}  // namespace lorv_app::terminal::transfer
