#pragma once
// Everything an interface module uses of the framework, in one include.

#include "lorv_ui/action.hpp"
#include "lorv_ui/animation.hpp"
#include "lorv_ui/app.hpp"
#include "lorv_ui/div.hpp"
#include "lorv_ui/elements.hpp"
#include "lorv_ui/kept.hpp"
#include "lorv_ui/keymap.hpp"
#include "lorv_ui/text_element.hpp"
#include "lorv_ui/view.hpp"
#include "lorv_ui/window.hpp"
