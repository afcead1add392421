#include "lorv_app/hosts/server_fit.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "lorv_app/hosts/msg_ids.hpp"
#include "lorv_app/hosts/server_install.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/host/far_arch.hpp"
#include "lorv_core/host/ssh_fs.hpp"

namespace lorv_app::hosts {

namespace {

namespace far_arch = lorv_core::host::far_arch;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
using Clock = std::chrono::steady_clock;
constexpr std::string_view kFitLog = "lorv_app::hosts";
// A machine's supervisor retries every few seconds while it has no server:
// one question answers the retries of this long. An unfit machine is asked
// again soon (it may be another machine behind that name at the next
// Retry), a fit one seldom.
constexpr auto kUnfitFor = std::chrono::seconds(20);
constexpr auto kFitFor = std::chrono::minutes(10);

struct Answer {
    HostId host;
    Clock::time_point asked;
    std::string uname;  // empty: not known
    bool unfit() const { return !uname.empty() && !far_arch::server_arch(uname); }
};

struct Answers {
    std::mutex mu;
    std::vector<Answer> list;
};

Answers& answers() {
    static auto* a = new Answers;  // noted by connecting workers until the process ends
    return *a;
}

// The machine's answer, made when there is none; under the lock.
Answer& answer_of(Answers& a, HostId host, bool& made) {
    auto it = std::ranges::find_if(a.list, [&](const Answer& x) { return x.host == host; });
    made = it == a.list.end();
    if (made) return a.list.emplace_back(Answer{host, {}, {}});
    return *it;
}

// The machine was asked now and said `uname`.
void record(HostId host, std::string uname) {
    Answers& a = answers();
    std::lock_guard lock(a.mu);
    bool made = false;
    Answer& x = answer_of(a, host, made);
    x.asked = Clock::now();
    x.uname = std::move(uname);
}

std::optional<std::string> reason(const Answer& a, const std::string& machine) {
    return a.unfit() ? arch_refusal(a.uname, machine) : std::nullopt;
}

}  // namespace

std::optional<std::string> arch_refusal(std::string_view uname, const std::string& machine) {
    if (far_arch::server_arch(uname)) return std::nullopt;
    return i18n::t_fmt(msg::RemoteArchUnsupported, {{"machine", machine}, {"arch", far_arch::shown(uname)}});
}

void note_unfit(HostId host, std::optional<std::string> uname) {
    if (uname) return record(host, std::move(*uname));
    Answers& a = answers();
    std::lock_guard lock(a.mu);
    std::erase_if(a.list, [&](const Answer& x) { return x.host == host; });
}

std::optional<std::string> server_unfit(HostId host, const std::string& machine) {
    Answers& a = answers();
    std::lock_guard lock(a.mu);
    auto it = std::ranges::find_if(a.list, [&](const Answer& x) { return x.host == host; });
    return it == a.list.end() ? std::nullopt : reason(*it, machine);
}

std::optional<std::string> server_arch(HostId host) {
    Answers& a = answers();
    std::lock_guard lock(a.mu);
    auto it = std::ranges::find_if(a.list, [&](const Answer& x) { return x.host == host; });
    return it == a.list.end() ? std::nullopt : far_arch::server_arch(it->uname);
}

std::optional<std::string> check_server_fit(const RemoteTarget& target, const std::string& machine) {
    const HostId host = target.host_id();
    {
        Answers& a = answers();
        std::lock_guard lock(a.mu);
        bool made = false;
        Answer& x = answer_of(a, host, made);
        if (!made && Clock::now() - x.asked < (x.unfit() ? kUnfitFor : kFitFor)) return reason(x, machine);
        // Asked now: attempts meanwhile take what it said before and ask it no second time.
        x.asked = Clock::now();
    }
    auto argv = ssh_argv(target, lorv_core::config::Config::load_with_outcome().first);
    if (!argv) return std::nullopt;
    auto fs = lorv_core::host::ssh_fs::SshFs::connect(std::move(*argv));
    if (!fs) {
        // What it said before still holds; it is asked again later.
        lorv_core::base::log::info(kFitLog, "could not ask {} for its kernel and processor: {}", machine,
                                   fs.error().to_string());
        return server_unfit(host, machine);
    }
    const std::string& uname = (*fs)->uname();
    auto refusal = arch_refusal(uname, machine);
    if (refusal) lorv_core::base::log::warn(kFitLog, "{} runs {}: {}", machine, uname, *refusal);
    record(host, uname);
    return refusal;
}

}  // namespace lorv_app::hosts
