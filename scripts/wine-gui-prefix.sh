# Sets a Wine prefix up to show the Windows dialog as a Chinese desktop does,
# on an X server without a window manager. Sourced, not run, by
# scripts/wine-gui-tests and lab/wine.sh.
# shellcheck shell=bash

# Bumped whenever the set-up below changes, so that older prefixes are set up
# again.
WINE_GUI_SETUP_VERSION=1

# wine_gui_locale DIR: compiles zh_CN.UTF-8 into DIR, for LOCPATH. Wine needs
# the locale's code page (936) to draw the Chinese texts and to match the
# Chinese title; the machine's own locales stay untouched.
wine_gui_locale() {
  [ -d "$1/zh_CN.UTF-8" ] && return 0
  mkdir -p "$1" && localedef -i zh_CN -f UTF-8 "$1/zh_CN.UTF-8"
}

# wine_gui_prefix RUN...: makes $WINEPREFIX if need be and sets it up, once.
# RUN... runs a command where the prefix's server may run (the caller's
# network namespace), in the caller's Wine environment with LANG=zh_CN.UTF-8
# and LOCPATH from wine_gui_locale.
#  - "Managed"="N": with no window manager Wine draws frame, caption and
#    system menu itself only for windows it does not hand to one;
#  - Wine's own fonts copied in (Debian's Wine does not open its font
#    folder): otherwise the caption buttons draw as letters;
#  - the dialog's font 宋体 (SimSun) is not on this machine: Noto Sans CJK SC
#    stands in.
wine_gui_prefix() {
  local start font
  [ "$(cat "$WINEPREFIX/.talu-gui-setup" 2>/dev/null)" = "$WINE_GUI_SETUP_VERSION" ] && return 0
  start=$(date +%s%N)
  mkdir -p "$WINEPREFIX"
  "$@" wineboot -i </dev/null >/dev/null 2>&1 || { echo "wineboot -i failed for $WINEPREFIX" >&2; return 1; }
  "$@" wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1 || return 1
  for font in SimSun 宋体; do
    "$@" wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /d 'Noto Sans CJK SC' /f \
      </dev/null >/dev/null 2>&1 || return 1
  done
  cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  # The registry reaches the disk when the server ends, a moment after its
  # last program.
  "$@" wineserver -w
  echo "$WINE_GUI_SETUP_VERSION" >"$WINEPREFIX/.talu-gui-setup"
  echo "wine GUI prefix made in $(( ($(date +%s%N) - start) / 1000000 )) ms: $WINEPREFIX"
}
