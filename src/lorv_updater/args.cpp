/*
 * Turns the command line into a Plan by walking the arguments once, from left to right. Args is a
 * cursor whose readers each take one argument and answer nullopt at the end or on text they cannot
 * use. staged reads the six arguments both modes share, and parse_args adds what belongs to one
 * mode. The order of reads is therefore the order on the command line, and a missing, surplus or
 * unknown argument ends in the usage error.
 */
#include "lorv_updater/args.hpp"

#include "lorv_core/base/text.hpp"

namespace lorv_updater {

namespace {

using lorv_core::base::ErrorKind;
using lorv_core::base::fail;

auto usage() { return fail(ErrorKind::InvalidInput, std::string(kUsage)); }

class Args {
public:
    explicit Args(std::span<const std::string_view> args) : args_(args) {}
    std::optional<std::string_view> next_raw() {
        if (at_ >= args_.size()) return std::nullopt;
        return args_[at_++];
    }
    // The next argument as UTF-8 text.
    std::optional<std::string> next_string() {
        auto a = next_raw();
        if (!a || !lorv_core::base::text::is_valid_utf8(*a)) return std::nullopt;
        return std::string(*a);
    }
    // Paths are taken as the bytes they are.
    std::optional<std::filesystem::path> next_path() {
        auto a = next_raw();
        if (!a) return std::nullopt;
        return std::filesystem::path(std::string(*a));
    }
    bool done() const { return at_ >= args_.size(); }

private:
    std::span<const std::string_view> args_;
    std::size_t at_ = 0;
};

std::optional<Staged> staged(Args& a) {
    Staged s;
    // Each initializer finishes before the next starts, so the reads follow the command line. A
    // read past the end leaves the cursor alone and yields nullopt again, so one check below
    // covers every missing argument.
    auto root = a.next_path(), archive = a.next_path(), checksums = a.next_path();
    auto asset = a.next_string();
    auto stage = a.next_path();
    auto version = a.next_string();
    if (!root || !archive || !checksums || !asset || !stage || !version) return std::nullopt;
    return Staged{*root, *archive, *checksums, *asset, *stage, *version};
}

}  // namespace

std::optional<std::uint32_t> parse_pid(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so n cannot wrap: 4294967295 is accepted, 4294967296 is
        // refused at its last digit.
        if (n > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(n);
}

lorv_core::base::Result<Plan> parse_args(std::span<const std::string_view> args) {
    Args a(args);
    auto mode = a.next_string();
    if (!mode) return usage();
    if (*mode == "--version" && a.done()) return Plan{ShowVersion{}};
    if (*mode == "verify") {
        auto s = staged(a);
        if (!s) return usage();
        VerifyPlan plan{std::move(*s)};
        if (!a.done()) {
            // next_raw has moved past the flag by the time done is asked, so anything after it is
            // refused.
            if (a.next_raw() != "--allow-downgrade" || !a.done()) return usage();
            plan.allow_downgrade = true;
        }
        return Plan{std::move(plan)};
    }
    if (*mode != "install") return usage();
    auto pid_text = a.next_string();
    if (!pid_text) return usage();
    auto s = staged(a);
    auto log = a.next_path();
    if (!s || !log) return usage();
    // Parsed only once the required arguments are all there, so a short command line gets the
    // usage text, not the pid message.
    auto pid = parse_pid(*pid_text);
    if (!pid) return fail(ErrorKind::InvalidInput, "parent pid is not an unsigned integer");
    InstallPlan plan{*pid, std::move(*s), *log, std::nullopt, std::nullopt};
    // Options are name and value pairs in any order; a repeated one keeps its last value.
    while (!a.done()) {
        auto option = a.next_string();
        if (!option) return usage();
        auto value = a.next_path();
        if (!value) return usage();
        if (*option == "--config-dir")
            plan.config_dir = *value;
        else if (*option == "--result-file")
            plan.result_file = *value;
        else
            return usage();
    }
    return Plan{std::move(plan)};
}

}  // namespace lorv_updater
