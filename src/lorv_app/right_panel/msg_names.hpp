/*
 * Names the numeric catalogue keys for the right panel's texts, so that callers can write
 * `t(msg::InfoPorts)` instead of a bare number. A key is a plain constant: a wrong number still
 * compiles and simply selects a different text, so each value has to agree with the catalogue.
 */
#pragma once
// The right panel's messages by name.

#include "lorv_app/i18n/catalogue.hpp"

namespace lorv_app::i18n::msg {
using lorv_app::ui::i18n::L10nKey;
inline constexpr L10nKey PanelInfo = 763;
inline constexpr L10nKey PanelChanges = 764;
inline constexpr L10nKey PanelFiles = 766;
inline constexpr L10nKey InfoNoSession = 767;
inline constexpr L10nKey InfoNoSessionDetail = 768;
inline constexpr L10nKey InfoSession = 777;
inline constexpr L10nKey InfoProcesses = 778;
inline constexpr L10nKey InfoPorts = 779;
// This key, the next two and InfoPortsNone are the four reasons no_ports_text chooses from.
inline constexpr L10nKey InfoServerTooOld = 780;
inline constexpr L10nKey InfoPortsUnavailable = 781;
inline constexpr L10nKey InfoPortsRestricted = 782;
inline constexpr L10nKey InfoLatency = 783;
inline constexpr L10nKey InfoCwd = 785;
inline constexpr L10nKey InfoShell = 786;
inline constexpr L10nKey InfoSsh = 787;
inline constexpr L10nKey InfoBranch = 788;
inline constexpr L10nKey InfoChanges = 789;
inline constexpr L10nKey OpenInBrowser = 795;
// The numbers follow no order across the list; this one lies far from the other port texts.
inline constexpr L10nKey InfoPortsNone = 24;
// Used as the copy button's tooltip when a row's value is a PathValue; other rows use CopyText.
inline constexpr L10nKey CopyPath = 728;
inline constexpr L10nKey InfoCopy = 966;
inline constexpr L10nKey RevealInFileManager = 1401;
inline constexpr L10nKey TreeReading = 33;
inline constexpr L10nKey TreeEmpty = 34;
inline constexpr L10nKey TreeOnlyHidden = 35;
inline constexpr L10nKey TreeUnreadable = 36;
inline constexpr L10nKey TreeFirstMatches = 37;
inline constexpr L10nKey TreeSearchFailed = 38;
inline constexpr L10nKey TreeOpenHint = 32;
inline constexpr L10nKey TreeNothingMatches = 166;
inline constexpr L10nKey TreeSearchPlaceholder = 1;
inline constexpr L10nKey OpenedReadOnlyCopy = 1402;
inline constexpr L10nKey FileTooLargeToOpen = 1403;
inline constexpr L10nKey CouldNotOpenCopy = 1404;
}  // namespace lorv_app::i18n::msg
