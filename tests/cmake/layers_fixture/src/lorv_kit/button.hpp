// The widget kit reaching into the bottom library.
#include "lorv_core/base/error.hpp"
