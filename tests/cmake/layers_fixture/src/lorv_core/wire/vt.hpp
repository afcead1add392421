#pragma once
#include "lorv_vt/terminal.hpp"
