# Windows programs on the LAN host under Wine: the prefix, its wineserver and
# an X server, all inside the LAN host's namespace. Sourced after lib.sh, not
# run (lab/wine is the command).
# shellcheck shell=bash
#
# Wine creates a program's sockets in the wineserver process, not in the
# program: whichever namespace the prefix's wineserver runs in is where the
# program's traffic goes. So the server is started on the LAN host before
# any program, and any server of the same prefix that runs elsewhere is ended
# first. One prefix serves one lab at a time.

# A 32-bit prefix runs the i686 program, and is half the size of a 64-bit
# one. It is kept with the lab's build (making one takes 10-20 s), or where
# TALU_LAB_WINEPREFIX says.
wine_lab_prefix() {
  local prefix=${TALU_LAB_WINEPREFIX:-}
  [[ -z $prefix && -f $LAB_STATE/wine.prefix ]] && prefix=$(<"$LAB_STATE/wine.prefix")
  [[ -z $prefix ]] && prefix=$(lab_build_dir)/wine-lab-prefix
  echo "$prefix"
}

source "$LAB_SOURCE_DIR/scripts/wine-gui-prefix.sh"
# The window's texts are Chinese (see wine-gui-prefix.sh); the locale is
# compiled into a folder of the prefix.
readonly WINE_LAB_LOCALE=zh_CN.UTF-8
# A screen larger than the dialog and its About box side by side.
readonly WINE_LAB_SCREEN=1024x768x24
# X display numbers tried; the first ones are left to real servers.
readonly WINE_LAB_FIRST_DISPLAY=90
readonly WINE_LAB_LAST_DISPLAY=199
# Waits, in tenths of a second: a loaded machine is slow, not broken.
readonly WINE_LAB_X_START_TENTHS=100
readonly WINE_LAB_X_ATTEMPTS=3
readonly WINE_LAB_SERVER_END_S=10

wine_lab_locale_dir() { echo "$(wine_lab_prefix)/talu-locale"; }

# The environment of every Wine process of the lab.
wine_lab_env() {
  local display=
  [[ -f $LAB_STATE/wine.display ]] && display=$(<"$LAB_STATE/wine.display")
  echo WINEPREFIX="$(wine_lab_prefix)" WINEARCH=win32 WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree=d;mshtml=d" \
    LANG="$WINE_LAB_LOCALE" LC_ALL="$WINE_LAB_LOCALE" LOCPATH="$(wine_lab_locale_dir)" \
    DISPLAY="$display"
}

# COMMAND...: on the LAN host, in the lab's Wine environment.
wine_lab_exec() {
  # shellcheck disable=SC2046  # the variables are single words
  lab_lan env -u WAYLAND_DISPLAY $(wine_lab_env) "$@"
}

# The prefix and its locale, made and set up once.
wine_lab_setup_prefix() {
  wine_gui_locale "$(wine_lab_locale_dir)" ||
    { echo "lab: localedef failed (package locales)" >&2; return 1; }
  WINEPREFIX=$(wine_lab_prefix) wine_gui_prefix wine_lab_exec
}

# Ends the prefix's server and every Wine process of the prefix, wherever
# they run; waits until the server is gone. (SIGTERM to the server would
# orphan the programs; -k sends what ends them all.)
wine_lab_server_end() {
  local env_words
  env_words=$(wine_lab_env)
  [[ -d $(wine_lab_prefix) ]] || return 0
  # shellcheck disable=SC2086
  env $env_words wineserver -k >/dev/null 2>&1 || true
  # shellcheck disable=SC2086
  timeout "$WINE_LAB_SERVER_END_S" env $env_words wineserver -w >/dev/null 2>&1 && return 0
  echo "lab: the Wine server of $(wine_lab_prefix) did not end" >&2
  return 1
}

wine_lab_free_display() {
  local display
  for ((display = WINE_LAB_FIRST_DISPLAY; display <= WINE_LAB_LAST_DISPLAY; display++)); do
    [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]] || { echo "$display"; return 0; }
  done
  echo "lab: no free X display" >&2
  return 1
}

# Starts Xvfb on the LAN host on a free display; prints the display's number.
# Another X server may take the number between the look and the start (the
# lock file decides): then the next free one is tried.
wine_lab_start_x() {
  local display attempt tries
  for ((attempt = 0; attempt < WINE_LAB_X_ATTEMPTS; attempt++)); do
    display=$(wine_lab_free_display) || return 1
    lab_start "$NS_LAN" xvfb Xvfb ":$display" -screen 0 "$WINE_LAB_SCREEN" -nolisten tcp
    for ((tries = 0; tries < WINE_LAB_X_START_TENTHS; tries++)); do
      [[ -e /tmp/.X11-unix/X$display ]] && lab_running xvfb && { echo "$display"; return 0; }
      lab_running xvfb || break
      sleep 0.1
    done
    echo "lab: Xvfb :$display did not start:" >&2
    cat "$LAB_STATE/xvfb.log" >&2
    lab_stop xvfb
  done
  return 1
}

wine_lab_is_up() { [[ -f $LAB_STATE/wine.up ]] && lab_running xvfb; }

# Starts the X server and the prefix's wineserver on the LAN host.
wine_lab_up() {
  local display
  lab_is_up || { echo "lab: the lab is not up" >&2; return 1; }
  wine_lab_is_up && return 0
  command -v wine >/dev/null && command -v Xvfb >/dev/null ||
    { echo "lab: needs wine, wine32:i386 and xvfb (scripts/install-deps windows)" >&2; return 1; }
  echo "$(wine_lab_prefix)" >"$LAB_STATE/wine.prefix"
  # A server of this prefix running anywhere else would carry the programs'
  # traffic there.
  wine_lab_server_end || return 1
  display=$(wine_lab_start_x) || return 1
  echo ":$display" >"$LAB_STATE/wine.display"
  wine_lab_setup_prefix || return 1
  # The server lives on in the background: away from the caller's pipes,
  # which a caller such as CTest would otherwise wait on for ever.
  wine_lab_exec wineserver -p </dev/null >>"$LAB_STATE/wineserver.log" 2>&1 ||
    { echo "lab: the Wine server did not start:" >&2; cat "$LAB_STATE/wineserver.log" >&2; return 1; }
  # The prefix's service processes start with the first program and live as
  # long as the server; started here, away from any caller's pipes.
  wine_lab_exec wineboot </dev/null >/dev/null 2>&1 || true
  touch "$LAB_STATE/wine.up"
}

wine_lab_down() {
  [[ -f $LAB_STATE/wine.prefix ]] || return 0
  wine_lab_server_end
  lab_stop xvfb
  rm -f "$LAB_STATE/wine.up" "$LAB_STATE/wine.display" "$LAB_STATE/wine.prefix"
}
