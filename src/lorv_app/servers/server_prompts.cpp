#include "lorv_app/servers/server_prompts.hpp"

#include "lorv_app/i18n/catalogue.hpp"

namespace lorv_app::servers {

namespace i18n = lorv_app::i18n;
namespace spawn = lorv_core::server::spawn;

namespace {

constexpr i18n::L10nKey kCancel = 50;
constexpr i18n::L10nKey kQuitStopTitle = 52;
constexpr i18n::L10nKey kQuitStopDetail = 53;
constexpr i18n::L10nKey kQuitStop = 54;
constexpr i18n::L10nKey kOk = 660;
constexpr i18n::L10nKey kNotRestartedTitle = 1057;
constexpr i18n::L10nKey kNotRestartedDetail = 1058;
constexpr i18n::L10nKey kUpdateTitle = 1069;
constexpr i18n::L10nKey kUpdateDetail = 1070;
constexpr i18n::L10nKey kUnknownBuild = 1071;
constexpr i18n::L10nKey kUnknownBuildFrom = 1072;
constexpr i18n::L10nKey kUpdateServer = 1073;
constexpr i18n::L10nKey kBuildFrom = 1088;
constexpr i18n::L10nKey kRestartServer = 658;
constexpr i18n::L10nKey kQuitLorv = 1253;
constexpr i18n::L10nKey kRestartTitle = 1258;
constexpr i18n::L10nKey kProtocol = 1260;
constexpr i18n::L10nKey kDialectOlder = 1261;
constexpr i18n::L10nKey kDialectNewer = 1262;
constexpr i18n::L10nKey kPredates = 1263;
constexpr i18n::L10nKey kRestart = 1264;
constexpr i18n::L10nKey kRestartEndsShells = 1266;
constexpr i18n::L10nKey kRestartHandoff = 1373;

std::string s(i18n::L10nKey id) { return std::string(i18n::t(id)); }

struct MismatchDetail {
    std::string operator()(const spawn::DaemonMismatch::Predates&) const { return s(kPredates); }
    std::string operator()(const spawn::DaemonMismatch::ControlDialect& d) const {
        const std::string dialect = std::to_string(d.theirs), ours = std::to_string(d.ours);
        return i18n::t_fmt(d.theirs < d.ours ? kDialectOlder : kDialectNewer,
                           {{"dialect", dialect}, {"build", d.build}, {"ours", ours}});
    }
    std::string operator()(const spawn::DaemonMismatch::Protocol& p) const {
        const std::string protocol = std::to_string(p.version.protocol),
                          ours = std::to_string(lorv_core::wire::protocol::kPaneProtocol);
        return i18n::t_fmt(kProtocol, {{"protocol", protocol}, {"build", p.version.build}, {"ours", ours}});
    }
};

}  // namespace

ServerPrompt mismatch_prompt(const spawn::DaemonMismatch& mismatch) {
    return {s(kRestartTitle), std::visit(MismatchDetail{}, mismatch.kind), {s(kQuitLorv), s(kRestartServer)}};
}

ServerPrompt restart_prompt(bool handoff) {
    return {s(kRestartTitle), s(handoff ? kRestartHandoff : kRestartEndsShells), {s(kRestart), s(kCancel)}};
}

ServerPrompt quit_stop_prompt() { return {s(kQuitStopTitle), s(kQuitStopDetail), {s(kQuitStop), s(kCancel)}}; }

std::string running_build_text(const lorv_core::wire::install::MismatchedRemoteDaemon& e) {
    if (e.running_version && e.running_exe)
        return i18n::t_fmt(kBuildFrom, {{"version", *e.running_version}, {"exe", *e.running_exe}});
    if (e.running_version) return *e.running_version;
    if (e.running_exe) return i18n::t_fmt(kUnknownBuildFrom, {{"exe", *e.running_exe}});
    return s(kUnknownBuild);
}

ServerPrompt remote_mismatch_prompt(const lorv_core::wire::install::MismatchedRemoteDaemon& e) {
    const std::string update = s(kUpdateServer), cancel = s(kCancel);
    std::string detail = i18n::t_fmt(kUpdateDetail, {{"machine", e.host},
                                                     {"running", running_build_text(e)},
                                                     {"wanted", e.wanted_version},
                                                     {"replace_server", update},
                                                     {"cancel", cancel}});
    return {i18n::t_fmt(kUpdateTitle, {{"machine", e.host}}), std::move(detail), {update, cancel}};
}

ServerPrompt remote_not_restarted_prompt(const std::string& machine, const std::string& error) {
    return {i18n::t_fmt(kNotRestartedTitle, {{"machine", machine}}), i18n::t_fmt(kNotRestartedDetail, {{"error", error}}),
            {s(kOk)}};
}

}  // namespace lorv_app::servers
