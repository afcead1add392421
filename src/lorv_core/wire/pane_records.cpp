#include <array>
#include <mutex>

#include "lorv_core/base/uuid.hpp"
#include "lorv_core/base/version.hpp"
#include "lorv_core/wire/pane_codec.hpp"
#include "lorv_core/wire/pane_protocol.hpp"

namespace lorv_core::wire::protocol {

namespace json = base::json;
using base::Error;
using base::ErrorKind;

Result<Bytes> json_bytes(const json::Value& value) {
    std::string text;
    try {
        text = value.dump(-1, ' ', false, json::Value::error_handler_t::strict);
    } catch (const nlohmann::json::type_error&) {
        return std::unexpected(Error(ErrorKind::InvalidData, "path contains invalid UTF-8 characters"));
    } catch (const std::exception& e) {
        return std::unexpected(Error(ErrorKind::InvalidData, e.what()));
    }
    return Bytes(text.begin(), text.end());
}

namespace detail {

Result<const json::Value*> tuple_of(const json::Value& v, std::size_t n) {
    auto expected = fmt::format("a tuple of size {}", n);
    if (!v.is_array()) return std::unexpected(json::invalid_type(v, expected));
    if (v.size() < n) return std::unexpected(json::invalid_length(v.size(), expected));
    if (v.size() > n) return std::unexpected(json::custom("trailing characters"));
    return &v;
}

}  // namespace detail

const std::string& process_instance() {
    static const std::string instance = base::Uuid::new_v4().to_string();
    return instance;
}

DaemonVersion DaemonVersion::current() {
    return DaemonVersion{
        .protocol = kPaneProtocol,
        .build = std::string(base::version()),
        .features = {std::string(kFeaturePaneOwner), std::string(kFeatureResizeEcho),
                     std::string(kFeatureRestoreScrollback), std::string(kFeatureHandoff),
                     std::string(kFeatureClearScrollback), std::string(kFeatureEchoState),
                     std::string(kFeatureInputCount), std::string(kFeatureOffScreen)},
        .instance = process_instance(),
    };
}

bool PortEntry::reaches_loopback(std::string_view addr) {
    static constexpr std::array<std::string_view, 9> kLoopback{
        "", "*", "::", "::1", "[::]", "[::1]", "0.0.0.0", "127.0.0.1", "localhost"};
    for (auto a : kLoopback)
        if (a == addr) return true;
    return false;
}

}  // namespace lorv_core::wire::protocol

namespace lorv_core::base::json {

using lorv_core::wire::protocol::PortProbe;

namespace {
constexpr std::array<std::string_view, 3> kProbeStates{"ok", "restricted", "unavailable"};
}

Result<PortProbe> Codec<PortProbe>::read(const Value& v) {
    if (!v.is_object()) return std::unexpected(invalid_type(v, "adjacently tagged enum PortProbe"));
    auto state = v.find("state");
    if (state == v.end()) return std::unexpected(missing_field("state"));
    if (!state->is_string()) return std::unexpected(invalid_type(*state, "variant identifier"));
    const auto& name = state->get_ref<const std::string&>();
    if (name == "ok") return PortProbe::ok();
    if (name == "restricted") return PortProbe::restricted();
    if (name == "unavailable") {
        auto detail = v.find("detail");
        if (detail == v.end()) return std::unexpected(missing_field("detail"));
        auto text = Codec<std::string>::read(*detail);
        if (!text) return std::unexpected(std::move(text.error()));
        return PortProbe::unavailable(std::move(*text));
    }
    return std::unexpected(unknown_variant(name, kProbeStates.data(), kProbeStates.size()));
}

Value Codec<PortProbe>::write(const PortProbe& p) {
    Value o = Value::object();
    o["state"] = std::string(kProbeStates[static_cast<std::size_t>(p.state)]);
    if (p.state == PortProbe::State::Unavailable) o["detail"] = p.detail;
    return o;
}

}  // namespace lorv_core::base::json
