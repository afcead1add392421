#pragma once
// The unbounded channel from a pane to one subscriber's stream writer. Any
// number of senders, one receiver; sending never blocks. The receiver sees
// the end once every sender is gone or one closed the channel, senders see
// failure once the receiver is gone.

#include <utility>

#include "lorv_core/base/channel.hpp"
#include "lorv_core/wire/pane_protocol.hpp"

namespace lorv_core::server {

using MsgSender = base::channel::Sender<wire::protocol::DaemonMsg>;
using MsgReceiver = base::channel::Receiver<wire::protocol::DaemonMsg>;

inline std::pair<MsgSender, MsgReceiver> message_channel() { return base::channel::make<wire::protocol::DaemonMsg>(); }

}  // namespace lorv_core::server
