#pragma once
// Every component of the kit, in one include.

#include "lorv_kit/button.hpp"
#include "lorv_kit/component.hpp"
#include "lorv_kit/icons.hpp"
#include "lorv_kit/indicators.hpp"
#include "lorv_kit/key_badge.hpp"
#include "lorv_kit/kit.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_kit/modal.hpp"
#include "lorv_kit/notifications.hpp"
#include "lorv_kit/popover.hpp"
#include "lorv_kit/segmented.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_kit/title_bar.hpp"
#include "lorv_kit/toggles.hpp"
#include "lorv_kit/text_input.hpp"
#include "lorv_kit/tooltip.hpp"
