#pragma once
// The host form of a window's SSH page: one input per text of the profile,
// the switches, the port-forward rows, the open sections, and what it was
// loaded with (the endpoint and its stored secrets). It writes nothing
// until saved. Keychain reads and writes run on background work; while one
// is out the form is busy (drawn disabled) and a failure is shown on it.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lorv_app/settings/overlay.hpp"
#include "lorv_app/settings/ssh/host_secrets.hpp"
#include "lorv_kit/text_input.hpp"

namespace lorv_app::settings::ssh {

using Input = lorv::ui::Entity<lorv::kit::TextInput>;

struct ForwardRow {
    Input bind_host, listen_port, target_host, target_port, description;
    std::size_t kind = 0;
};

struct HostForm {
    Uuid id;
    // The profile as loaded: what a new host keeps of it when saved.
    SshProfile loaded;
    Input name, host, port, user;
    Input jump_host, jumper_user, jumper_port, jumper_keepalive, jumper_options;
    Input hop_ready_prompt, identity_files, password, passphrase;
    Input proxy_command, socks_proxy, http_proxy;
    Input kex, cipher, mac, hostkey, compression;
    Input keepalive_interval, keepalive_count, connect_timeout, login_scripts;
    std::vector<ForwardRow> forwards;
    HostFlags flags;
    Baseline baseline;
    bool jump_open = false, forwards_open = false, advanced_open = false;
    // Keychain work in flight: the whole form waits for a load or a save,
    // the passphrase alone while the passphrase of another key is read.
    int busy = 0;
    int passphrase_loading = 0;
    std::optional<std::string> keychain_error;
    std::vector<lorv::ui::Subscription> subscriptions;
};

HostTexts texts_of(const HostForm& form, lorv::ui::App& app);
// The password or passphrase input differs from what was loaded.
bool secrets_changed(const HostForm& form, lorv::ui::App& app);
// The form of the window's SSH page holds edits that were never saved.
bool has_unsaved_edits(lorv::ui::App& app, lorv::ui::WindowId window);

// Opens the profile in the form (replacing any other) and selects it; its
// secrets arrive from the keychain a moment later.
void load_host_form(lorv_app::window::view::RootView& root, lorv::ui::Window& window, RootCx& cx, const SshProfile& profile);
// Once the form is drawn, the keyboard goes to its first field (the form
// was opened by keys: New Host, or Enter on a host's row).
void focus_host_form(lorv::ui::Window& window);
// The form's collected profile and errors; none without a form.
std::optional<Collected> collect_form(lorv::ui::App& app, lorv::ui::WindowId window);

// Saves the form: the profile (and a jump host it names) into the
// configuration at once, its secrets to the keychain afterwards. The saved
// id, or none when the form has errors or there is none.
std::optional<Uuid> save_host_form(lorv_app::window::view::RootView& root, lorv::ui::Window& window, RootCx& cx);

// The identity files picked in the file chooser join the list ("~/" for
// paths under HOME), each once.
void pick_identity_files(lorv_app::window::view::RootView& root, lorv::ui::Window& window, RootCx& cx);
void add_identity_files(HostForm& form, lorv::ui::App& app, const std::vector<std::filesystem::path>& paths);

// A port-forward row appended to the form (blank by default).
void add_forward_row(lorv_app::window::view::RootView& root, RootCx& cx, const sp::ForwardRule& rule = {});

// Runs keychain steps in the background; failures become the window's
// notifications. `form` (when given) is busy meanwhile.
void run_in_background(lorv::ui::App& app, lorv::ui::WindowId window, std::vector<SecretStep> steps,
                       std::shared_ptr<HostForm> form = nullptr);

// Runs `f` on the window's form while the settings and the form are there,
// then repaints.
void with_form(lorv::ui::App& app, lorv::ui::WeakEntity<lorv_app::window::view::RootView> root,
               const std::function<void(HostForm&, lorv_app::window::view::RootView&, RootCx&)>& f);

using lorv_app::hosts::credential_store;
using lorv_app::hosts::set_credential_store;

// A notice in the window (an identified one replaces the one shown with
// the same key).
enum class NoticeKind : std::uint8_t { Info,
                                       Success,
                                       Warning,
                                       Error };
void notify(lorv::ui::Window& window, lorv::ui::App& app, NoticeKind kind, std::string title, std::string text,
            std::string key = {});

}  // namespace lorv_app::settings::ssh
