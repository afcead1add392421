// The grid painter and the pane view are one layer.
#include "lorv_app/terminal/view/view.hpp"
