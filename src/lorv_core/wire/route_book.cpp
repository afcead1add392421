#include "lorv_core/wire/route_book.hpp"

#include <algorithm>

#include "lorv_core/base/text.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/wire/route.hpp"

namespace lorv_core::wire::router {

using config::session::RemoteTarget;

RouteBook& RouteBook::process() {
    static RouteBook book;
    return book;
}

RouteBook::Entry RouteBook::enter(const RemoteTarget& target, std::string name, std::string_view kind) {
    std::string key = target.connection_key();
    std::lock_guard lock(mu_);
    auto [it, fresh] = machines_.try_emplace(key);
    if (fresh) it->second.order = machines_.size();
    // A host renamed since its last route is listed by its new name.
    it->second.info.key = std::move(name);
    it->second.info.kind = std::string(kind);
    it->second.info.target = target;
    return Entry(this, std::move(key));
}

void RouteBook::settle(const std::string& key, int delta) {
    std::lock_guard lock(mu_);
    auto it = machines_.find(key);
    if (it == machines_.end()) return;
    Machine& m = it->second;
    if (delta > 0)
        ++m.answered;
    else if (m.answered > 0)
        --m.answered;
    m.info.connected = m.answered > 0;
}

std::vector<control::RouteInfo> RouteBook::list() const {
    std::lock_guard lock(mu_);
    std::vector<const Machine*> in_order;
    for (const auto& [key, m] : machines_) in_order.push_back(&m);
    std::ranges::sort(in_order, {}, &Machine::order);
    std::vector<control::RouteInfo> out;
    for (const Machine* m : in_order) out.push_back(m->info);
    return out;
}

void RouteBook::Entry::answered() {
    if (!owner_ || up_) return;
    up_ = true;
    owner_->settle(key_, +1);
}

RouteBook::Entry::~Entry() {
    if (owner_ && up_) owner_->settle(key_, -1);
}

std::string machine_name(const RemoteTarget& target, const config::Config& config) {
    if (const auto* p = std::get_if<RemoteTarget::Profile>(&target.kind)) {
        auto it = std::ranges::find_if(config.ssh_profiles, [&](const auto& s) { return s.id == p->id; });
        if (it != config.ssh_profiles.end())
            return std::string(base::text::trim(it->name).empty() ? base::text::trim(it->host) : base::text::trim(it->name));
    }
    return target.display();
}

RemoteTarget remote_target_of(const RouteHeader& header) {
    if (const auto* ssh = std::get_if<Ssh>(&header.target)) return ssh->machine;
    const auto& local = std::get<LocalStdio>(header.target);
    return RemoteTarget{RemoteTarget::LocalStdio{local.program, local.args}};
}

}  // namespace lorv_core::wire::router
