# Sourced: the Wine settings every script and test run shares.
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-rarere}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
