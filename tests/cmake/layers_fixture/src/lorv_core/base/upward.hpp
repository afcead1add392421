#pragma once
#include "lorv_core/server/pane_server.hpp"
