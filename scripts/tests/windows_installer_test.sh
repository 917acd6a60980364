#!/usr/bin/env bash
# The Windows installer as a user runs it, as root, under Wine on the LAN
# host of the simulated home network (lab/wine: a prefix of this test's own,
# its wineserver and an X server inside the LAN host's namespace, so that
# nothing the installer or the program sends leaves the lab):
#   1. setup.exe /S installs the program under Program Files, a Start-menu
#      shortcut to it and its uninstall key with every value Add/Remove
#      Programs shows;
#   2. the INSTALLED TaluNetworkCheck.exe runs in the lab, its nine rows read
#      back with the driver and checked as the Windows program's lab test
#      checks them (app/tests/lab_windows_whole_run.sh), beside the Linux
#      program of the same build;
#   3. the key's QuietUninstallString removes it again: nothing is left in
#      Program Files, no shortcut and no uninstall key.
# Uses dist/ and the builds of scripts/package (run first by
# deb_package_test.sh; built here when missing).
#
#   scripts/tests/windows_installer_test.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
source scripts/tests/package_checks.sh
readonly build_dir=build-package
readonly windows_build=$build_dir-i686-windows
version=$(project_version)
readonly setup=dist/TaluNetworkCheck-$version-setup.exe
readonly kUninstallKey='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\TaluNetworkCheck'
readonly kInstallDir='C:\Program Files\TaluNetworkCheck'
readonly kShortcut='ProgramData/Microsoft/Windows/Start Menu/Programs/Talu网络环境检测.lnk'
# The situation the program is run in: everything answers, as at home.
readonly kLabMode=default
# Bounds on the installer and the uninstaller, which take a second or two;
# generous for a loaded machine. The uninstaller copies itself away and
# returns at once, so its end is seen as the folder going.
readonly kInstallBound=120
readonly kUninstallBound=120
# A lab of this test's own, beside the labs of the CTest runs and the .deb's.
export TALU_LAB_PREFIX=${TALU_LAB_PREFIX:-twin-}

if [[ $(id -u) -ne 0 ]]; then
  echo "windows installer test: skipped: Wine in the simulated home network needs root" >&2
  exit 0
fi
[[ -f $setup && -f $build_dir/talu-network-check ]] || scripts/package >/dev/null
# The driver reads the rows; it is a test tool, so the package leaves it out.
cmake --build "$windows_build" -j2 --target dialog_driver >/dev/null
cmake --build "$build_dir" -j2 --target scheduler_responder peer_responder page_server >/dev/null

work=$(mktemp -d)
# The prefix is this test's own: a user's machine has never seen the program.
export TALU_LAB_WINEPREFIX=$work/prefix
drive_c=$TALU_LAB_WINEPREFIX/drive_c
lab_up=0
cleanup() {
  ((lab_up)) && lab/down --check >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
# Wine's menu builder mirrors Start-menu shortcuts into the desktop's menus
# under HOME: kept inside the test's folder.
mkdir -p "$work/home"
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config

lab_up=1
lab/up --build-dir "$build_dir" >/dev/null
lab/wine up
program_files() { find "$drive_c/Program Files" | LC_ALL=C sort; }
program_files >"$work/program-files-before"

# 1. Silent install.
if timeout "$kInstallBound" lab/wine run "$root/$setup" /S; then
  pass "setup.exe /S ends with status 0"
else
  fail "setup.exe /S ended with status $?"
fi
installed_exe="$drive_c/Program Files/TaluNetworkCheck/TaluNetworkCheck.exe"
if cmp -s "$installed_exe" "$windows_build/TaluNetworkCheck.exe" &&
   [[ -f "$drive_c/Program Files/TaluNetworkCheck/uninstall.exe" ]]; then
  pass "installed: the 32-bit program and the uninstaller under Program Files"
else
  fail "no TaluNetworkCheck.exe equal to the build's, or no uninstall.exe, under Program Files"
  program_files | sed 's/^/     | /'
fi
# A .lnk names its target's path in the ANSI code page. (Read whole first:
# grep -q ending the pipe early would fail it under pipefail.)
shortcut_texts=
[[ -f $drive_c/$kShortcut ]] && shortcut_texts=$(strings -a "$drive_c/$kShortcut")
if grep -Fxq "$kInstallDir\\TaluNetworkCheck.exe" <<<"$shortcut_texts"; then
  pass "the Start menu of every user has a shortcut to the installed program"
else
  fail "no Start-menu shortcut C:/$kShortcut to $kInstallDir\\TaluNetworkCheck.exe"
fi

# The uninstall key as regedit exports it (UTF-16 with a byte-order mark).
uninstall_key() {
  rm -f "$drive_c/talu-uninstall-key.reg"
  lab/wine run regedit /E 'C:\talu-uninstall-key.reg' "$kUninstallKey" >/dev/null 2>&1 || true
  [[ -f $drive_c/talu-uninstall-key.reg ]] || return 0
  iconv -f UTF-16 -t UTF-8 "$drive_c/talu-uninstall-key.reg" | tr -d '\r' | grep '^"'
}
uninstall_key >"$work/key"
installed_bytes=$(cat "$drive_c/Program Files/TaluNetworkCheck/"* 2>/dev/null | wc -c)
# regedit's .reg form: backslashes and quotes escaped, numbers as dword hex.
escaped_dir=${kInstallDir//\\/\\\\}
expected_values=(
  "\"DisplayName\"=\"Talu网络环境检测\""
  "\"DisplayVersion\"=\"$version\""
  "\"Publisher\"=\"Talu network check developers\""
  "\"InstallLocation\"=\"$escaped_dir\""
  "\"UninstallString\"=\"\\\"$escaped_dir\\\\uninstall.exe\\\"\""
  "\"QuietUninstallString\"=\"\\\"$escaped_dir\\\\uninstall.exe\\\" /S\""
  "\"DisplayIcon\"=\"$escaped_dir\\\\TaluNetworkCheck.exe,0\""
  "\"NoModify\"=dword:00000001"
  "\"NoRepair\"=dword:00000001"
  "$(printf '"EstimatedSize"=dword:%08x' $((installed_bytes / 1024)))"
)
if diff <(printf '%s\n' "${expected_values[@]}" | LC_ALL=C sort) <(LC_ALL=C sort "$work/key"); then
  pass "the uninstall key holds what Add/Remove Programs shows (size in KiB of the installed files)"
else
  fail "the uninstall key's values (above: < expected, > found)"
fi

# 2. The installed program in the simulated home network.
if TALU_WINE_LAB_REQUIRED=1 app/tests/lab_windows_whole_run.sh "$kLabMode" \
     "$root/$build_dir/talu-network-check" "$root/$windows_build" "$installed_exe"; then
  pass "the installed program's nine rows in the lab, as the Windows program's lab test checks them"
else
  fail "the installed program's run in the lab"
fi

# 3. Silent uninstall, as Add/Remove Programs calls it.
quiet=$(sed -n 's/^"QuietUninstallString"="\\"\(.*\)\\" \(.*\)"$/\1\t\2/p' "$work/key" | sed 's/\\\\/\\/g')
uninstaller=${quiet%%$'\t'*}
if [[ -n $quiet ]] && timeout "$kUninstallBound" lab/wine run "$uninstaller" "${quiet#*$'\t'}"; then
  pass "the QuietUninstallString ($uninstaller ${quiet#*$'\t'}) ends with status 0"
else
  fail "the QuietUninstallString could not be run"
fi
for ((waited = 0; waited < kUninstallBound; waited++)); do
  [[ -e "$drive_c/Program Files/TaluNetworkCheck" ]] || break
  sleep 1
done
if diff "$work/program-files-before" <(program_files); then
  pass "uninstalled: Program Files as before the install"
else
  fail "uninstalled, yet Program Files differs from before the install (above: < before, > after)"
fi
if [[ ! -e $drive_c/$kShortcut ]]; then
  pass "uninstalled: no Start-menu shortcut"
else
  fail "uninstalled, yet the Start-menu shortcut is left"
fi
uninstall_key >"$work/key-after"
if [[ ! -s $work/key-after ]]; then
  pass "uninstalled: no uninstall key"
else
  fail "uninstalled, yet the uninstall key is left: $(tr '\n' ' ' <"$work/key-after")"
fi

lab/down --check >/dev/null
lab_up=0
finish_checks "windows installer test"
