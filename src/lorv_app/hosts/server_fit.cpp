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
#include "lorv_core/host/ssh_fs.hpp"

namespace lorv_app::hosts {

namespace {

namespace far_libc = lorv_core::host::far_libc;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
using Clock = std::chrono::steady_clock;
constexpr std::string_view kFitLog = "lorv_app::hosts";
// A machine's supervisor retries every few seconds while it has no server:
// one question answers the retries of this long. An unfit machine is asked
// again soon (its glibc may have been upgraded for the next Retry), a fit
// one seldom.
constexpr auto kUnfitFor = std::chrono::seconds(20);
constexpr auto kFitFor = std::chrono::minutes(10);

struct Answer {
    HostId host;
    Clock::time_point asked;
    std::optional<Libc> unfit;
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
    if (made) return a.list.emplace_back(Answer{host, {}, std::nullopt});
    return *it;
}

// The machine was asked now and answered `unfit`.
void record(HostId host, std::optional<Libc> unfit) {
    Answers& a = answers();
    std::lock_guard lock(a.mu);
    bool made = false;
    Answer& x = answer_of(a, host, made);
    x.asked = Clock::now();
    x.unfit = std::move(unfit);
}

std::optional<std::string> reason(const Answer& a, const std::string& machine) {
    return a.unfit ? libc_refusal(*a.unfit, machine) : std::nullopt;
}

}  // namespace

std::optional<std::string> libc_refusal(const Libc& libc, const std::string& machine) {
    if (far_libc::suffices(libc)) return std::nullopt;
    const std::string floor = far_libc::kServerFloor.text();
    switch (libc.kind) {
        case Libc::Kind::Glibc:
            return i18n::t_fmt(msg::RemoteLibcTooOld, {{"machine", machine}, {"far", libc.shown}, {"floor", floor}});
        case Libc::Kind::Musl:
            return i18n::t_fmt(msg::RemoteLibcNotGlibc, {{"machine", machine}, {"libc", libc.shown}, {"floor", floor}});
        case Libc::Kind::Unknown: break;
    }
    return i18n::t_fmt(msg::RemoteLibcUnknown, {{"machine", machine}, {"floor", floor}});
}

void note_unfit(HostId host, std::optional<Libc> unfit) {
    Answers& a = answers();
    if (unfit) return record(host, std::move(unfit));
    std::lock_guard lock(a.mu);
    std::erase_if(a.list, [&](const Answer& x) { return x.host == host; });
}

std::optional<std::string> server_unfit(HostId host, const std::string& machine) {
    Answers& a = answers();
    std::lock_guard lock(a.mu);
    auto it = std::ranges::find_if(a.list, [&](const Answer& x) { return x.host == host; });
    return it == a.list.end() ? std::nullopt : reason(*it, machine);
}

std::optional<std::string> check_server_fit(const RemoteTarget& target, const std::string& machine) {
    const HostId host = target.host_id();
    {
        Answers& a = answers();
        std::lock_guard lock(a.mu);
        bool made = false;
        Answer& x = answer_of(a, host, made);
        if (!made && Clock::now() - x.asked < (x.unfit ? kUnfitFor : kFitFor)) return reason(x, machine);
        // Asked now: attempts meanwhile take what it said before and ask it no second time.
        x.asked = Clock::now();
    }
    auto argv = ssh_argv(target, lorv_core::config::Config::load_with_outcome().first);
    if (!argv) return std::nullopt;
    auto fs = lorv_core::host::ssh_fs::SshFs::connect(std::move(*argv));
    if (!fs) {
        // What it said before still holds; it is asked again later.
        lorv_core::base::log::info(kFitLog, "could not ask {} for its C library: {}", machine, fs.error().to_string());
        return server_unfit(host, machine);
    }
    const Libc& libc = (*fs)->libc();
    auto refusal = libc_refusal(libc, machine);
    if (refusal) lorv_core::base::log::warn(kFitLog, "{} runs {}: {}", machine, libc.shown, *refusal);
    record(host, refusal ? std::optional<Libc>(libc) : std::nullopt);
    return refusal;
}

}  // namespace lorv_app::hosts
