#pragma once
#include "lorv_core/base/error.hpp"
