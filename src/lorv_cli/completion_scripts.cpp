// The scripts `lorv completion SHELL` prints. Each hands the words of the
// line up to the cursor to `lorv completion SHELL -- WORDS...` and offers
// what it answers, so that the grammar lives in one place: the client.

#include "lorv_cli/completion.hpp"

namespace lorv_cli::completion {

namespace {

// Without bash-completion's helpers the words are COMP_WORDS as bash split
// them (at "=" and ":" too); with them, whole.
constexpr std::string_view kBash = R"(# bash completion for lorv
_lorv() {
    local cur prev words cword
    if declare -F _init_completion >/dev/null 2>&1; then
        _init_completion -n =:% || return
    else
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi
    local line files=
    COMPREPLY=()
    while IFS= read -r line; do
        if [[ $line == :files ]]; then
            files=1
        elif [[ -n $line ]]; then
            COMPREPLY+=("$line")
        fi
    done < <(command lorv completion bash -- "${words[@]:1:cword}" 2>/dev/null)
    if [[ -n $files && ${#COMPREPLY[@]} -eq 0 ]]; then
        compopt -o default 2>/dev/null
    fi
}
complete -F _lorv lorv
)";

constexpr std::string_view kZsh = R"(#compdef lorv
# zsh completion for lorv
_lorv() {
    local -a candidates
    local line files=
    for line in "${(@f)$(command lorv completion zsh -- "${(@)words[2,CURRENT]}" 2>/dev/null)}"; do
        if [[ $line == :files ]]; then
            files=1
        elif [[ -n $line ]]; then
            candidates+=("${${line%%$'\t'*}//:/\\:}:${line#*$'\t'}")
        fi
    done
    if (( ${#candidates} )); then
        _describe -t lorv 'lorv' candidates
    elif [[ -n $files ]]; then
        _files
    fi
}
if [[ $funcstack[1] == _lorv ]]; then
    _lorv "$@"
else
    compdef _lorv lorv
fi
)";

constexpr std::string_view kFish = R"(# fish completion for lorv
function __lorv_complete
    set -l words (commandline -opc)
    set -e words[1]
    set -l cur (commandline -ct)
    set -q cur[1]; or set cur ''
    set -l answer (command lorv completion fish -- $words $cur 2>/dev/null)
    if contains -- :files $answer
        __fish_complete_path $cur
    end
    for line in $answer
        test "$line" = :files; or printf '%s\n' $line
    end
end
complete -c lorv -f -a '(__lorv_complete)'
)";

}  // namespace

std::string script(Shell shell) {
    switch (shell) {
        case Shell::Bash: return std::string(kBash);
        case Shell::Zsh: return std::string(kZsh);
        case Shell::Fish: return std::string(kFish);
    }
    return {};
}

}  // namespace lorv_cli::completion
