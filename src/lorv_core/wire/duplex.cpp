#include "lorv_core/wire/duplex.hpp"

namespace lorv_core::wire::duplex {

namespace {

class StreamShutdown final : public control::LinkShutdown {
public:
    explicit StreamShutdown(transport::UnixStream s) : stream_(std::move(s)) {}
    base::Result<void> shutdown_link() override { return stream_.shutdown(); }

private:
    transport::UnixStream stream_;
};

}  // namespace

base::Result<Halves> Duplex::split(transport::UnixStream stream) {
    auto read = LORV_TRY(stream.try_clone());
    auto handle = LORV_TRY(stream.try_clone());
    return Halves{std::move(read), std::move(stream), std::make_shared<StreamShutdown>(std::move(handle))};
}

}  // namespace lorv_core::wire::duplex
