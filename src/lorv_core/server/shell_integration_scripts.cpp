// The integration scripts, as the shells read them.

#include "lorv_core/server/shell_integration.hpp"

namespace lorv_core::server::shell_integration {

std::string_view zsh_script() {
    return R"ZSH(
# --- lorv shell integration (zsh) ---
if [[ -o interactive && -z "$LORV_SHELL_INTEGRATION" ]]; then
  export LORV_SHELL_INTEGRATION=1
  if [[ -n "$LORV_HISTFILE" ]]; then
    if [[ ! -e "$LORV_HISTFILE" ]]; then
      if [[ -n "$HISTFILE" ]]; then
        { print -r -- "$HISTFILE" >| "$LORV_HISTFILE.origin"; } 2>/dev/null
        [[ -r "$HISTFILE" ]] && { tail -n 5000 -- "$HISTFILE" >| "$LORV_HISTFILE"; } 2>/dev/null
      fi
      [[ -e "$LORV_HISTFILE" ]] || { : >| "$LORV_HISTFILE"; } 2>/dev/null
      { print -rn -- "$(wc -c < "$LORV_HISTFILE" | tr -d ' \n')" >| "$LORV_HISTFILE.seed"; } 2>/dev/null
    fi
    HISTFILE="$LORV_HISTFILE"
    if (( SAVEHIST > 0 )); then
      (( SAVEHIST < 100000 )) && SAVEHIST=100000
      (( HISTSIZE < SAVEHIST )) && HISTSIZE=$SAVEHIST
    fi
  fi
  __lorv_osc() { printf '\033]%s\007' "$1"; }
  __lorv_escape() {
    local s="${1[1,512]}"
    s="${s//\%/%25}"; s="${s//$'\e'/%1B}"; s="${s//$'\a'/%07}"; s="${s//$'\r'/%0D}"; s="${s//$'\n'/%0A}"
    print -rn -- "$s"
  }
  __lorv_report() {
    __lorv_osc "7;file://${HOST:-localhost}${PWD//\%/%25}"
    __lorv_osc "0;${USER:-unknown}@${HOST%%.*}"
    if bindkey -lL main 2>/dev/null | grep -q viins; then __lorv_osc "133;V;1"; else __lorv_osc "133;V;0"; fi
  }
  __lorv_precmd_d() {
    local s=$?
    if [[ -n "$__lorv_cmd_active" ]]; then __lorv_osc "133;D;$s"; __lorv_cmd_active=; fi
  }
  __lorv_precmd() {
    __lorv_report
    __lorv_osc "133;A"
    local b=$'%{\e]133;B\a%}'
    [[ "$PS1" == *"$b"* ]] || PS1="$PS1$b"
  }
  __lorv_preexec() { __lorv_cmd_active=1; __lorv_osc "133;C;$(__lorv_escape "$1")"; }
  __lorv_restore_zdotdir() {
    ZDOTDIR="${LORV_USER_ZDOTDIR:-$HOME}"
    precmd_functions=(${precmd_functions:#__lorv_restore_zdotdir})
    unfunction __lorv_restore_zdotdir
  }
  precmd_functions+=(__lorv_precmd)
  preexec_functions+=(__lorv_preexec)
  precmd_functions=(__lorv_precmd_d ${precmd_functions:#__lorv_precmd_d})
  precmd_functions+=(__lorv_restore_zdotdir)
fi
# --- end lorv shell integration ---
)ZSH";
}

std::string_view bash_login_preamble() {
    return R"BASH(__lorv_bashrc=0
source() { case "$1" in */.bashrc|.bashrc) __lorv_bashrc=1 ;; esac; builtin source "$@"; }
.() { case "$1" in */.bashrc|.bashrc) __lorv_bashrc=1 ;; esac; builtin . "$@"; }
[ -f /etc/profile ] && builtin source /etc/profile
if [ -f ~/.bash_profile ]; then builtin source ~/.bash_profile
elif [ -f ~/.bash_login ]; then builtin source ~/.bash_login
elif [ -f ~/.profile ]; then builtin source ~/.profile
fi
unset -f source .
if [ "$__lorv_bashrc" = 0 ] && [ -f ~/.bashrc ]; then builtin source ~/.bashrc; fi
unset __lorv_bashrc
)BASH";
}

std::string_view bash_script() {
    return R"BASH(
# --- lorv shell integration (bash) ---
if [[ "$-" == *i* && -z "$LORV_SHELL_INTEGRATION" ]]; then
  export LORV_SHELL_INTEGRATION=1
  if [[ -n "$LORV_HISTFILE" ]]; then
    if [[ ! -e "$LORV_HISTFILE" ]]; then
      if [[ -n "$HISTFILE" ]]; then
        { printf '%s\n' "$HISTFILE" > "$LORV_HISTFILE.origin"; } 2>/dev/null
        [[ -r "$HISTFILE" ]] && { tail -n 5000 -- "$HISTFILE" > "$LORV_HISTFILE"; } 2>/dev/null
      fi
      [[ -e "$LORV_HISTFILE" ]] || { : > "$LORV_HISTFILE"; } 2>/dev/null
      { printf '%s' "$(wc -c < "$LORV_HISTFILE" | tr -d ' \n')" > "$LORV_HISTFILE.seed"; } 2>/dev/null
    fi
    HISTFILE="$LORV_HISTFILE"
    __lorv_n=${HISTSIZE:-500}; (( __lorv_n >= 0 && __lorv_n < 100000 )) && HISTSIZE=100000
    __lorv_n=${HISTFILESIZE:-500}; (( __lorv_n >= 0 && __lorv_n < 100000 )) && HISTFILESIZE=100000
    unset __lorv_n
  fi
  __lorv_osc() { printf '\033]%s\007' "$1"; }
  __lorv_escape() {
    local s="${1:0:512}"
    s="${s//\%/%25}"; s="${s//$'\e'/%1B}"; s="${s//$'\a'/%07}"; s="${s//$'\r'/%0D}"; s="${s//$'\n'/%0A}"
    printf '%s' "$s"
  }
  __lorv_report() {
    local d="$PWD" h="${HOSTNAME:-localhost}"
    if [[ "$OSTYPE" == msys* || "$OSTYPE" == cygwin* ]]; then
      d="$(pwd -W 2>/dev/null)"
      [[ "$d" == [A-Za-z]:* ]] && __lorv_osc "7;file://$h/${d//\%/%25}"
    else
      __lorv_osc "7;file://$h${d//\%/%25}"
    fi
    __lorv_osc "0;${USER:-unknown}@${h%%.*}"
    if bind -v 2>/dev/null | grep -q 'set editing-mode vi'; then __lorv_osc "133;V;1"; else __lorv_osc "133;V;0"; fi
  }
  __lorv_precmd_d() {
    local s=$?
    if [[ -n "$__lorv_cmd_active" ]]; then __lorv_osc "133;D;$s"; __lorv_cmd_active=; fi
    return $s
  }
  __lorv_precmd() {
    local s=$?
    __lorv_report
    __lorv_osc "133;A"
    local b='\[\033]133;B\007\]'
    [[ "$PS1" == *"$b"* ]] || PS1="$PS1$b"
    return $s
  }
  __lorv_preexec() { __lorv_cmd_active=1; __lorv_osc "133;C;$(__lorv_escape "$1")"; }
  if [[ -z "$bash_preexec_imported" ]]; then
    # precmd and preexec hooks for bash: PROMPT_COMMAND runs the precmd
    # functions, a DEBUG trap the preexec functions once per submitted line.
    bash_preexec_imported=defined
    declare -p precmd_functions >/dev/null 2>&1 || precmd_functions=()
    declare -p preexec_functions >/dev/null 2>&1 || preexec_functions=()
    __bp_interactive=""
    __bp_precmd_invoke_cmd() {
      local __bp_status=$? __bp_f
      __bp_interactive=""
      for __bp_f in "${precmd_functions[@]}"; do
        if type -t "$__bp_f" >/dev/null; then (exit $__bp_status); "$__bp_f"; fi
      done
      return $__bp_status
    }
    __bp_interactive_mode() { __bp_interactive=on; }
    __bp_preexec_invoke_exec() {
      [[ -n "$COMP_LINE" || -z "$__bp_interactive" ]] && return
      __bp_interactive=""
      local __bp_cmd __bp_f
      __bp_cmd=$(HISTTIMEFORMAT= builtin history 1 | sed '1 s/^ *[0-9][0-9]*[* ] //')
      for __bp_f in "${preexec_functions[@]}"; do
        if type -t "$__bp_f" >/dev/null; then "$__bp_f" "$__bp_cmd"; fi
      done
    }
    PROMPT_COMMAND="__bp_precmd_invoke_cmd${PROMPT_COMMAND:+
$PROMPT_COMMAND}
__bp_interactive_mode"
    trap '__bp_preexec_invoke_exec' DEBUG
  fi
  precmd_functions=(__lorv_precmd_d "${precmd_functions[@]}" __lorv_precmd)
  preexec_functions+=(__lorv_preexec)
fi
# --- end lorv shell integration ---
)BASH";
}

std::string_view fish_script() {
    return R"FISH(
# --- lorv shell integration (fish) ---
if status is-interactive; and test -z "$LORV_SHELL_INTEGRATION"
  set -gx LORV_SHELL_INTEGRATION 1
  function __lorv_osc
    printf '\e]%s\a' $argv[1]
  end
  function __lorv_report
    __lorv_osc "7;file://"(hostname)(string replace -a '%' '%25' -- $PWD)
    __lorv_osc "0;"(whoami)"@"(string split -m1 . -- (hostname))[1]
    if string match -q '*vi*' -- "$fish_key_bindings"
      __lorv_osc "133;V;1"
    else
      __lorv_osc "133;V;0"
    end
  end
  function __lorv_preexec --on-event fish_preexec
    set -g __lorv_cmd_active 1
    set -l c (string sub -l 512 -- "$argv[1]" | string replace -a '%' '%25' | string replace -a \e '%1B' | string replace -a \a '%07' | string replace -a \r '%0D')
    __lorv_osc "133;C;"(string join '%0A' -- $c)
  end
  function __lorv_prompt --on-event fish_prompt
    set -l s $status
    if test -n "$__lorv_cmd_active"
      __lorv_osc "133;D;$s"
      set -e __lorv_cmd_active
    end
    __lorv_report
    __lorv_osc "133;A"
  end
  functions -c fish_prompt __lorv_user_prompt
  function fish_prompt
    __lorv_user_prompt
    __lorv_osc "133;B"
  end
end
# --- end lorv shell integration ---
)FISH";
}

std::string_view powershell_script() {
    return R"PS(
# --- lorv shell integration (PowerShell) ---
if ([string]::IsNullOrEmpty($env:LORV_SHELL_INTEGRATION)) {
  $env:LORV_SHELL_INTEGRATION = "1"
  $global:__LorvUserPrompt = $function:prompt
  $global:__LorvUser = [Environment]::UserName
  $global:__LorvHost = [Environment]::MachineName
  $global:__LorvHome = "$HOME".Replace('\', '/').TrimEnd('/')
  $global:__LorvCmdActive = $false
  function global:__LorvOsc([string]$p) { "$([char]27)]$p$([char]7)" }
  function global:prompt {
    $ok = $?
    $code = $global:LASTEXITCODE
    $out = ""
    if ($global:__LorvCmdActive) {
      $global:__LorvCmdActive = $false
      $d = if ($ok) { 0 } elseif ($code -and $code -ne 0) { $code } else { 1 }
      $out += __LorvOsc "133;D;$d"
    }
    $loc = $ExecutionContext.SessionState.Path.CurrentLocation
    if ($loc.Provider.Name -eq "FileSystem") {
      $p = $loc.ProviderPath.Replace('%', '%25').Replace('\', '/')
      if (-not $p.StartsWith('/')) { $p = "/$p" }
      $out += __LorvOsc "7;file://$($global:__LorvHost)$p"
      $t = $loc.ProviderPath.Replace('\', '/')
      if ($global:__LorvHome -and ($t -eq $global:__LorvHome -or $t.StartsWith("$($global:__LorvHome)/"))) {
        $t = "~" + $t.Substring($global:__LorvHome.Length)
      }
      $out += __LorvOsc "0;$($global:__LorvUser)@$($global:__LorvHost):$t"
    }
    $global:LASTEXITCODE = $code
    if (-not $ok) { Write-Error "" -ErrorAction Ignore }
    $user = & $global:__LorvUserPrompt
    $user = ($user -join "`n")
    $global:LASTEXITCODE = $code
    $out + (__LorvOsc "133;A") + $user + (__LorvOsc "133;B")
  }
  Import-Module PSReadLine -ErrorAction SilentlyContinue
  if ((Test-Path Function:\PSConsoleHostReadLine) -and -not $global:__LorvReadLineWrapped) {
    $global:__LorvReadLineWrapped = $true
    $global:__LorvReadLine = $function:PSConsoleHostReadLine
    function global:PSConsoleHostReadLine {
      $line = & $global:__LorvReadLine
      if (-not [string]::IsNullOrWhiteSpace($line)) {
        $global:__LorvCmdActive = $true
        $c = if ($line.Length -gt 512) { $line.Substring(0, 512) } else { $line }
        if ($c.Length -gt 0 -and [char]::IsHighSurrogate($c[$c.Length - 1])) { $c = $c.Substring(0, $c.Length - 1) }
        try { [Console]::Write((__LorvOsc "133;C;$([Uri]::EscapeDataString($c))")) }
        catch { [Console]::Write((__LorvOsc "133;C")) }
      }
      $line
    }
  }
}
# --- end lorv shell integration ---
)PS";
}

std::string_view nushell_script() {
    return R"NU(
# --- lorv shell integration (nushell) ---
if ($env.LORV_SHELL_INTEGRATION? | default "" | is-empty) {
  $env.LORV_SHELL_INTEGRATION = "1"
}
__LORV_SOURCE_USER_CONFIG__
if ($env.config.hooks? == null) {
  $env.config.hooks = { pre_prompt: [], pre_execution: [], env_change: {} }
}
$env.config.hooks.pre_prompt = ($env.config.hooks.pre_prompt? | default [] | append {||
  if ($env.__lorv_cmd_active? != null) {
    hide-env __lorv_cmd_active
    print -n $"\e]133;D;($env.LAST_EXIT_CODE? | default 0)\a"
  }
  let host = ($env.COMPUTERNAME? | default "localhost")
  mut p = ($env.PWD | str replace -a "%" "%25")
  if ($nu.os-info.name == "windows") { $p = ($p | str replace -a '\' "/") }
  if not ($p | str starts-with "/") { $p = $"/($p)" }
  print -n $"\e]7;file://($host)($p)\a"
  print -n "\e]133;A\a"
})
$env.config.hooks.pre_execution = ($env.config.hooks.pre_execution? | default [] | append {||
  $env.__lorv_cmd_active = "1"
  print -n "\e]133;C\a"
})
if ($env.PROMPT_INDICATOR? != null) {
  let previous = $env.PROMPT_INDICATOR
  $env.PROMPT_INDICATOR = {||
    let shown = if (($previous | describe) == "closure") { do $previous } else { $previous }
    $"($shown)\e]133;B\a"
  }
}
# --- end lorv shell integration ---
)NU";
}

}  // namespace lorv_core::server::shell_integration
