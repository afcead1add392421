/*
 * Builds the texts of the server dialogs: each function turns the facts it is given into a
 * `ServerPrompt` of localized title, detail and button labels. Nothing here opens a dialog or acts
 * on an answer. A button is known to the caller only by its position, so reordering a button list
 * changes what an answer means. Values enter the catalogue texts by placeholder name, so a name
 * changed here must change in the catalogue entry too.
 */
#include "lorv_app/servers/server_prompts.hpp"

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/servers/connect.hpp"
#include "lorv_app/servers/msg_ids.hpp"

namespace lorv_app::servers {

namespace i18n = lorv_app::i18n;
namespace spawn = lorv_core::server::spawn;

namespace {

namespace msg = lorv_app::i18n::msg;

// Gives an owned string of a catalogue text, since the fields of `ServerPrompt` hold
// `std::string`.
std::string s(i18n::L10nKey id) { return std::string(i18n::t(id)); }

// The visitor behind `mismatch_prompt`, with one overload for each kind of mismatch. `std::visit`
// needs an answer for every alternative, so a new kind without an overload here does not compile.
struct MismatchDetail {
    std::string operator()(const spawn::DaemonMismatch::Predates&) const { return s(msg::ServerPredatesHandshake); }
    std::string operator()(const spawn::DaemonMismatch::ControlDialect& d) const {
        const std::string dialect = std::to_string(d.theirs), ours = std::to_string(d.ours);
        // With theirs 3 and ours 5 the text is `DialectOlder`; with theirs 7 it is `DialectNewer`.
        // Equal numbers would also land on `DialectNewer`, so a mismatch is expected to carry two
        // different ones.
        return i18n::t_fmt(d.theirs < d.ours ? msg::DialectOlder : msg::DialectNewer,
                           {{"dialect", dialect}, {"build", d.build}, {"ours", ours}});
    }
    std::string operator()(const spawn::DaemonMismatch::Protocol& p) const {
        // Unlike a dialect mismatch, this kind is not asked for our number: it comes from the
        // constant this build was compiled with.
        const std::string protocol = std::to_string(p.version.protocol),
                          ours = std::to_string(lorv_core::wire::protocol::kPaneProtocol);
        return i18n::t_fmt(msg::ProtocolMismatch, {{"protocol", protocol}, {"build", p.version.build}, {"ours", ours}});
    }
};

}  // namespace

ServerPrompt mismatch_prompt(const spawn::DaemonMismatch& mismatch) {
    // The title is shared with `restart_prompt`, so rewording that catalogue entry changes both
    // dialogs.
    return {s(msg::RestartServerTitle), std::visit(MismatchDetail{}, mismatch.kind), {s(msg::QuitLorv), s(msg::RestartServer)}};
}

ServerPrompt restart_prompt(bool handoff) {
    return {s(msg::RestartServerTitle), s(handoff ? msg::RestartHandoff : msg::RestartEndsShells), {s(msg::Cancel), s(msg::Restart)}};
}

ServerPrompt quit_stop_prompt() { return {s(msg::QuitStopServerTitle), s(msg::QuitStopServerDetail), {s(msg::Cancel), s(msg::QuitAndStop)}}; }

std::string running_build_text(const lorv_core::wire::install::MismatchedRemoteDaemon& e) {
    // The case with both facts has to come first, or the version test below would return early and
    // lose the path.
    if (e.running_version && e.running_exe)
        return i18n::t_fmt(msg::BuildFrom, {{"version", *e.running_version}, {"exe", *e.running_exe}});
    // A version alone is returned bare, without a catalogue text: "1.4" stays "1.4".
    if (e.running_version) return *e.running_version;
    if (e.running_exe) return i18n::t_fmt(msg::UnknownBuildFrom, {{"exe", *e.running_exe}});
    return s(msg::UnknownBuild);
}

ServerPrompt remote_mismatch_prompt(const lorv_core::wire::install::MismatchedRemoteDaemon& e) {
    // The detail mentions both buttons by name, so the same two strings serve as placeholders and
    // as labels and cannot drift apart.
    const std::string update = s(msg::UpdateServer), cancel = s(msg::Cancel);
    std::string detail = i18n::t_fmt(msg::UpdateServerDetail, {{"machine", e.host},
                                                               {"running", running_build_text(e)},
                                                               {"wanted", e.wanted_version},
                                                               {"replace_server", update},
                                                               {"cancel", cancel}});
    return {i18n::t_fmt(msg::UpdateServerTitle, {{"machine", e.host}}), std::move(detail), {cancel, update}};
}

namespace {

// What would be written where, under the words of `detail`.
std::string offer_detail(i18n::L10nKey detail, const lorv_app::hosts::ServerOffer& offer, const std::string& machine) {
    const std::string size = human_bytes(offer.size);
    // Formatted on its own first, because the finished phrase is itself a value of the larger text
    // below.
    const std::string from = i18n::t_fmt(msg::InstallFromThisComputer, {{"path", offer.executable}});
    // The install and the update detail are both filled from this one list, so a fact added here
    // is offered to both texts.
    return i18n::t_fmt(detail, {{"machine", machine},
                                {"path_label", i18n::t(msg::InstallPathLabel)},
                                {"path", offer.remote_path},
                                {"arch_label", i18n::t(msg::InstallArchLabel)},
                                {"arch", offer.arch},
                                {"version_label", i18n::t(msg::InstallVersionLabel)},
                                {"version", offer.version},
                                {"size_label", i18n::t(msg::InstallSizeLabel)},
                                {"size", size},
                                {"from_label", i18n::t(msg::InstallFromLabel)},
                                {"from", from},
                                {"sha_label", i18n::t(msg::InstallShaLabel)},
                                {"sha256", offer.sha256}});
}

}  // namespace

ServerPrompt install_consent_prompt(const lorv_app::hosts::ServerOffer& offer, const std::string& machine) {
    return {i18n::t_fmt(msg::InstallConsentTitle, {{"machine", machine}}), offer_detail(msg::InstallConsentDetail, offer, machine), {s(msg::Cancel), s(msg::InstallConsentConfirm)}};
}

// `confirm` changes only the label of button 1; title and detail stay the same whichever key is
// passed.
ServerPrompt update_consent_prompt(const lorv_app::hosts::ServerOffer& offer, const std::string& machine,
                                   i18n::L10nKey confirm) {
    return {i18n::t_fmt(msg::UpdateServerTitle, {{"machine", machine}}), offer_detail(msg::UpdateConsentDetail, offer, machine), {s(msg::Cancel), s(confirm)}};
}

ServerPrompt not_updated_prompt(const std::string& machine, const std::string& error) {
    // `error` is shown exactly as received, with no catalogue text around it.
    return {i18n::t_fmt(msg::ServerNotUpdatedTitle, {{"machine", machine}}), error, {s(msg::Ok)}};
}

ServerPrompt not_installed_prompt(const std::string& machine, const std::string& error) {
    return {i18n::t_fmt(msg::ServerNotInstalledTitle, {{"machine", machine}}), error, {s(msg::Ok)}};
}

ServerPrompt remote_not_restarted_prompt(const std::string& machine, const std::string& error) {
    // Here the error is set into a translated sentence, unlike in the two failure prompts above.
    return {i18n::t_fmt(msg::ServerNotRestartedTitle, {{"machine", machine}}), i18n::t_fmt(msg::ServerNotRestartedDetail, {{"error", error}}), {s(msg::Ok)}};
}

}  // namespace lorv_app::servers
