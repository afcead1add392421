// The widget kit stands on the framework alone.
#include "lorv_ui/view.hpp"
