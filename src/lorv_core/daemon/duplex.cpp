#include "lorv_core/daemon/duplex.hpp"

namespace lorv_core::daemon::duplex {

namespace {

class StreamShutdown final : public control::LinkShutdown {
public:
    explicit StreamShutdown(transport::UnixStream s) : stream_(std::move(s)) {}
    core::Result<void> shutdown_link() override { return stream_.shutdown(); }

private:
    transport::UnixStream stream_;
};

}  // namespace

core::Result<Halves> Duplex::split(transport::UnixStream stream) {
    auto read = LORV_TRY(stream.try_clone());
    auto handle = LORV_TRY(stream.try_clone());
    return Halves{std::move(read), std::move(stream), std::make_shared<StreamShutdown>(std::move(handle))};
}

}  // namespace lorv_core::daemon::duplex
