/*
 * Draws the port forwards and the advanced options of the open host form from the current texts of
 * its inputs and its flags. Both sections start with a disclosure header and stop there while
 * closed. Text stays in the inputs, while switches, segments and header clicks change the form
 * through with_form, which finds it again through a weak root and does nothing if it has gone.
 * Rows and summary both judge a forward by collect_forward, so a rule that carries the incomplete
 * note is not counted in the header.
 */
#include "lorv_app/settings/ssh/form_sections.hpp"

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/settings/segmented.hpp"
#include "lorv_app/settings/ssh/form_parts.hpp"
#include "lorv_app/settings/ssh/msg_ids.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/icons.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::settings::ssh {

namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;
namespace base_text = lorv_core::base::text;
using namespace lorv::ui;
using lorv::kit::Slot;

namespace {

using Weak = WeakEntity<lorv_app::window::view::RootView>;
using lorv_app::window::view::RootView;

AnyElement endpoint(const Input& host, const Input& port, float host_min, App& app) {
    // The host takes the spare width and the port keeps a fixed 58 px; host_min stops the host
    // from shrinking to nothing in a tight row.
    auto e = div().flex().flex_row().items_center().gap(px(4)).flex_grow(1).min_w(px(0));
    e.child(AnyElement(div().flex_grow(1).min_w(px(host_min)).child(host)));
    e.child(AnyElement(styled_text(":", rems(0.875f), 400, theme_color(app, Slot::MutedForeground))));
    e.child(AnyElement(div().flex_none().w(px(58)).child(port)));
    return AnyElement(std::move(e));
}

AnyElement forward_row(PageScope& scope, HostForm& f, std::size_t i) {
    App& app = scope.app;
    ForwardRow& row = f.forwards[i];
    const float s = ui_scale(app);
    const float w = scope.state.content_width;
    // Three layouts follow from the width. At scale 1, 700 px puts the whole rule on one line, 500
    // px puts kind, description and remove button above the two ends, and 300 px also stacks the
    // ends on top of each other.
    const bool one_line = w >= 620 * s;
    const float host_min = one_line ? 104 : 80;
    Weak root = scope.root;
    auto kind = segmented_full(
        "ssh-fwd-kind-" + std::to_string(i), {{"L", 0}, {"R", 1}, {"D", 2}}, row.kind,
        [root, i](std::size_t v, Window&, App& a) {
            with_form(a, root, [&](HostForm& form, RootView&, RootCx&) {
                // The callback keeps the row's index, not a reference, because rows can be removed
                // before it runs. An index past the end is ignored, and a segment value above 2
                // falls back to 0.
                if (i < form.forwards.size()) form.forwards[i].kind = v <= 2 ? v : 0;
            });
        },
        app);
    auto target = div().flex().flex_row().flex_grow(1).min_w(px(0)).child(endpoint(row.target_host, row.target_port, host_min, app));
    // Kind 2 is the D segment, whose incomplete note asks only for the listening end. The target
    // is dimmed and not left out, so its text is still there when the kind is switched back.
    if (row.kind == 2) target.opacity(0.4f);
    const bool stacked = w < 340 * s;
    auto ends = div().flex().gap(px(6)).min_w(px(0));
    if (stacked)
        ends.flex_col().w_full();
    else
        ends.flex_row().items_center().flex_grow(1);
    ends.child(endpoint(row.bind_host, row.listen_port, host_min, app));
    // The arrow is drawn only when the two ends sit side by side.
    if (!stacked) ends.child(AnyElement(styled_text("→", rems(0.875f), 400, theme_color(app, Slot::MutedForeground))));
    ends.child(AnyElement(std::move(target)));
    auto description = div().flex_grow(1).min_w(px(80)).child(row.description);
    auto remove = lorv::kit::Button(ElementId("ssh-fwd-remove", i))
                      .icon(lorv::kit::IconName::Close)
                      .ghost()
                      .custom_size(22)
                      .tooltip(tr(msg::SshRemoveRule))
                      .on_click([root, i](const ClickEvent&, Window&, App& a) {
                          with_form(a, root, [&](HostForm& form, RootView&, RootCx&) {
                              // Erasing moves the later rows down by one, and the ids, built from
                              // the index, belong to positions and not to rules. After removing
                              // row 1 of three, the former row 2 is drawn as row 1.
                              if (i < form.forwards.size()) form.forwards.erase(form.forwards.begin() + static_cast<std::ptrdiff_t>(i));
                          });
                      });
    auto box = div().id(ElementId("ssh-fwd-row", i)).flex().flex_col().gap(px(4)).p_y(px(4));
    if (one_line) {
        auto line = div().flex().flex_row().items_center().gap(px(8));
        line.child(std::move(kind));
        line.child(AnyElement(std::move(ends)));
        line.child(AnyElement(std::move(description)));
        line.child(AnyElement(std::move(remove)));
        box.child(AnyElement(std::move(line)));
    } else {
        auto first = div().flex().flex_row().items_center().gap(px(8));
        first.child(std::move(kind));
        first.child(AnyElement(std::move(description)));
        first.child(AnyElement(std::move(remove)));
        box.child(AnyElement(std::move(first)));
        box.child(AnyElement(std::move(ends)));
    }
    // The texts are filled by position: bind host, listen port, target host, target port,
    // description, kind. The first five are all strings, so a swapped pair would still compile;
    // forwards_section and texts_of in the host form use the same order.
    const ForwardTexts texts{value_of(row.bind_host, app), value_of(row.listen_port, app), value_of(row.target_host, app),
                             value_of(row.target_port, app), value_of(row.description, app), row.kind};
    // A row that forward_blank accepts gets no note even though it doesn't collect, so an
    // untouched row isn't marked as wrong.
    if (!collect_forward(texts) && !forward_blank(texts))
        box.child(field_error(tr(row.kind == 2 ? msg::SshForwardNeedsListen : msg::SshForwardNeedsTarget), app));
    return AnyElement(std::move(box));
}

// One text row of the advanced section. The pointer to member names the input without a form at
// hand, which lets text_rows draw a whole group from a short table.
struct AdvancedRow {
    i18n::L10nKey label, description;
    Input HostForm::*input;
};

}  // namespace

std::string forwards_summary(const std::vector<ForwardTexts>& rows) {
    std::size_t n = 0;
    // Only rows that collect are counted: two complete rules and one half-typed rule give 2, and
    // half-typed rules alone give the "none" text.
    for (const auto& r : rows) n += collect_forward(r) ? 1 : 0;
    if (n == 0) return tr(msg::SshNoneParenthesised);
    return i18n::t_plural(msg::SshForwardRules, n, {});
}

int proxy_winner(std::string_view command, std::string_view socks, std::string_view http) {
    // The order of these tests is the precedence. Texts are trimmed first, so a command of two
    // spaces with a SOCKS5 address filled in gives 2, not 1.
    if (!base_text::trim(command).empty()) return 1;
    if (!base_text::trim(socks).empty()) return 2;
    if (!base_text::trim(http).empty()) return 3;
    return 0;
}

AnyElement forwards_section(PageScope& scope, HostForm& f) {
    App& app = scope.app;
    Weak root = scope.root;
    std::vector<ForwardTexts> texts;
    // Gathered even while the section is closed, because the header's summary needs them.
    for (const auto& r : f.forwards)
        texts.push_back({value_of(r.bind_host, app), value_of(r.listen_port, app), value_of(r.target_host, app),
                         value_of(r.target_port, app), value_of(r.description, app), r.kind});
    auto col = div().flex().flex_col();
    col.child(disclosure_header(
        "ssh-sec-fwd", f.forwards_open, tr(msg::SettingsPortForwarding), forwards_summary(texts),
        [root](Window&, App& a) { with_form(a, root, [](HostForm& form, RootView&, RootCx&) { form.forwards_open = !form.forwards_open; }); },
        app));
    if (!f.forwards_open) return AnyElement(std::move(col));
    // Rows are drawn by index because their callbacks and ids are tied to it.
    for (std::size_t i = 0; i < f.forwards.size(); ++i) col.child(forward_row(scope, f, i));
    col.child(AnyElement(div().pt(px(4)).child(AnyElement(lorv::kit::Button("ssh-fwd-add")
                                                              .label(tr(msg::SshAddRule))
                                                              .ghost()
                                                              .size(lorv::kit::ComponentSize::Small)
                                                              .on_click([root](const ClickEvent&, Window&, App& a) {
                                                                  // add_forward_row looks up the form and notifies by
                                                                  // itself, so it is called on the root directly and
                                                                  // not through with_form.
                                                                  root.update(a, [](RootView& r, RootCx& cx) { add_forward_row(r, cx); });
                                                              })))));
    auto legend = div().flex().flex_col().gap(px(2)).pt(px(4));
    for (auto id : {msg::SshLegendLocal, msg::SshLegendRemote, msg::SshLegendDynamic})
        legend.child(AnyElement(styled_text(tr(id), rems(0.75f), 400, theme_color(app, Slot::MutedForeground))));
    col.child(AnyElement(std::move(legend)));
    return AnyElement(std::move(col));
}

AnyElement advanced_section(PageScope& scope, HostForm& f, const FormErrors& e) {
    App& app = scope.app;
    Weak root = scope.root;
    // An error in either proxy field holds the section open whatever advanced_open says, so the
    // error note is in view. The header still flips the stored flag, which decides again once both
    // errors are gone.
    const bool open = f.advanced_open || e.socks || e.http;
    auto col = div().flex().flex_col();
    col.child(disclosure_header(
        "ssh-sec-adv", open, tr(msg::SshAdvanced), tr(msg::SshAdvancedSummary),
        [root](Window&, App& a) { with_form(a, root, [](HostForm& form, RootView&, RootCx&) { form.advanced_open = !form.advanced_open; }); },
        app));
    if (!open) return AnyElement(std::move(col));
    // Capturing by reference is fine for these helper lambdas, as they run only during this call.
    // The change callbacks inside them run later, so they copy the weak root and the pointer to
    // member.
    auto flag = [&](std::string id, bool HostFlags::*field) {
        return switch_control(
            std::move(id), f.flags.*field, [root, field](bool on, Window&, App& a) {
                with_form(a, root, [&](HostForm& form, RootView&, RootCx&) { form.flags.*field = on; });
            },
            app);
    };
    auto row = [&](i18n::L10nKey label, i18n::L10nKey description, AnyElement control) {
        col.child(settings_row(scope, tr(label), tr(description), std::move(control)));
    };
    auto text_rows = [&](std::initializer_list<AdvancedRow> rows) {
        for (const auto& r : rows) row(r.label, r.description, boxed(f.*(r.input), 260));
    };
    col.child(subgroup_header(tr(msg::SshAuthentication), app));
    row(msg::SshAgentForwarding, msg::SshAgentForwardingDescription, flag("ssh-form-agent", &HostFlags::agent_forward));
    col.child(subgroup_header(tr(msg::SshProxies), app));
    // Worked out from the texts as they stand now, so the notes below change as the user types and
    // not only after a save.
    const int winner = proxy_winner(value_of(f.proxy_command, app), value_of(f.socks_proxy, app), value_of(f.http_proxy, app));
    // Two names are enough: the note needs a winner ranked before the field itself, and with HTTP
    // last at 3 that can only be 1 or 2.
    const std::string winner_label = tr(winner == 1 ? msg::SshProxyCommand : msg::SshSocksProxy);
    // An error takes the place of the "not used" note. With a ProxyCommand and an HTTP proxy
    // filled in, the winner is 1, so the HTTP field (self 3) names ProxyCommand, while an empty
    // SOCKS5 field stays without a note.
    auto proxy_notes = [&](const std::optional<FieldProblem>& error, const Input& input, int self) {
        std::vector<AnyElement> notes;
        if (error)
            notes.push_back(field_error(error->message(), app));
        else if (!base_text::trim(value_of(input, app)).empty() && winner != 0 && winner < self)
            notes.push_back(field_note(i18n::fill_once(i18n::t(msg::SshNotUsed), {{"winner", winner_label}}), app));
        return notes;
    };
    // This field ranks first, so nothing can override it and it needs no proxy_notes.
    row(msg::SshProxyCommand, msg::SshProxyCommandDescription, boxed(f.proxy_command, 260));
    row(msg::SshSocksProxy, msg::SshSocksProxyDescription, boxed(f.socks_proxy, 260, proxy_notes(e.socks, f.socks_proxy, 2)));
    row(msg::SshHttpProxy, msg::SshHttpProxyDescription, boxed(f.http_proxy, 260, proxy_notes(e.http, f.http_proxy, 3)));
    col.child(subgroup_header(tr(msg::SshAlgorithms), app));
    text_rows({{msg::SshKex, msg::SshKexDescription, &HostForm::kex},
               {msg::SshCiphers, msg::SshCiphersDescription, &HostForm::cipher},
               {msg::SshMacs, msg::SshMacsDescription, &HostForm::mac},
               {msg::SshHostKeyAlgorithms, msg::SshHostKeyAlgorithmsDescription, &HostForm::hostkey},
               {msg::SshCompression, msg::SshCompressionDescription, &HostForm::compression}});
    col.child(subgroup_header(tr(msg::SshConnection), app));
    text_rows({{msg::SshKeepaliveInterval, msg::SshKeepaliveIntervalDescription, &HostForm::keepalive_interval},
               {msg::SshKeepaliveCountMax, msg::SshKeepaliveCountMaxDescription, &HostForm::keepalive_count},
               {msg::SshConnectTimeout, msg::SshConnectTimeoutDescription, &HostForm::connect_timeout}});
    col.child(subgroup_header(tr(msg::SshSession), app));
    row(msg::SshX11, msg::SshX11Description, flag("ssh-form-x11", &HostFlags::x11));
    row(msg::SshShellIntegration, msg::SshShellIntegrationDescription, flag("ssh-form-shell-integration", &HostFlags::shell_integration));
    text_rows({{msg::SshLoginScripts, msg::SshLoginScriptsDescription, &HostForm::login_scripts}});
    row(msg::SshSkipBanner, msg::SshSkipBannerDescription, flag("ssh-form-banner", &HostFlags::skip_banner));
    col.child(subgroup_header(tr(msg::SshSecurityGroup), app));
    row(msg::SshRemoteClipboard, msg::SshRemoteClipboardDescription,
        flag("ssh-form-remote-clipboard-write", &HostFlags::remote_clipboard_write));
    const auto* c = app.try_global<lorv_app::config::Config>();
    // A setting with three states: no value follows the global setting, true and false override it
    // for this host. The segments number them 0, 1 and 2.
    auto override_row = [&](i18n::L10nKey label, std::string id, bool global, std::optional<bool> HostFlags::*field) {
        const std::optional<bool> v = f.flags.*field;
        const std::size_t selected = !v ? 0 : *v ? 1
                                                 : 2;
        // Shows what Default means at present, so the user sees the effective value without
        // leaving the form.
        const std::string description =
            i18n::fill_once(i18n::t(msg::SshDefaultFollows), {{"value", tr(global ? msg::SshValueOn : msg::SshValueOff)}});
        col.child(settings_row(scope, tr(label), description,
                               segmented_full(
                                   std::move(id),
                                   {{tr(msg::SshSegmentDefault), 0}, {tr(msg::SshSegmentOn), 1}, {tr(msg::SshSegmentOff), 2}},
                                   selected,
                                   [root, field](std::size_t value, Window&, App& a) {
                                       // The reverse of the mapping to `selected`: 1 stores true,
                                       // 2 stores false and anything else clears the override.
                                       with_form(a, root, [&](HostForm& form, RootView&, RootCx&) {
                                           form.flags.*field = value == 1   ? std::optional<bool>(true)
                                                               : value == 2 ? std::optional<bool>(false)
                                                                            : std::nullopt;
                                       });
                                   },
                                   app)));
    };
    // Without a Config, host key checking is shown as on and the closing warning as off, hence the
    // different tests on these two lines.
    override_row(msg::SettingsVerifyHostKeys, "ssh-form-vhk", !c || c->verify_host_keys, &HostFlags::verify_host_keys);
    override_row(msg::SettingsWarnBeforeClosing, "ssh-form-woc", c && c->ssh_warn_on_close, &HostFlags::warn_on_close);
    return AnyElement(std::move(col));
}

}  // namespace lorv_app::settings::ssh
