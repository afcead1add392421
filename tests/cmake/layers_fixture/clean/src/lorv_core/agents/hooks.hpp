#pragma once
#include "lorv_core/server/sniff/osc.hpp"
#include "lorv_core/base/error.hpp"
