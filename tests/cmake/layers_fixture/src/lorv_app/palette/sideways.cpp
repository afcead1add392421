// One feature including another beside it.
#include "lorv_app/settings/window.hpp"
