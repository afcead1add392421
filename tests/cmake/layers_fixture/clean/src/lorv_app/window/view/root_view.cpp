// The root view includes what sits below it.
#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/window/model/lorv_app.hpp"
