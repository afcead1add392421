// The pane view reaching up into a window's model.
#include "lorv_app/window/model/lorv_app.hpp"
