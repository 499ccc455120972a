#pragma once
// A timer of an event loop on the server clock (ServerClock.h).
#include <boost/asio/basic_waitable_timer.hpp>

#include "server/ServerClock.h"

namespace server {

using ServerTimer = boost::asio::basic_waitable_timer<ServerClock>;

}  // namespace server
