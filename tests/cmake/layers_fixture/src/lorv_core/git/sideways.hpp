#pragma once
#include "lorv_core/server/sniff/osc.hpp"
