#!/usr/bin/env bash
# The Debian package as a user gets it, as root:
#   1. scripts/package builds it; lintian and appstreamcli find nothing to
#      warn about;
#   2. a second build of the same commit, in another directory and under a
#      clock a day and a half ahead, gives the same bytes for every artefact
#      of dist/, the Windows ones too (diffoscope's account on a mismatch,
#      when it is installed);
#   3. apt-get installs it; the installed talu-network-check runs piped on
#      the LAN host of the simulated home network (lab/), and its whole table
#      is checked by the lab's own scripts;
#   4. apt-get purge leaves no file of the package behind.
# The program runs only inside the lab's namespaces.
#
#   scripts/tests/deb_package_test.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
readonly package=talu-network-check
readonly build_dir=build-package
source scripts/tests/package_checks.sh
version=$(project_version)
# What scripts/package builds, sorted as SHA256SUMS lists them.
readonly kArtefacts=(
  "TaluNetworkCheck-$version-setup.exe"
  "TaluNetworkCheck-$version-win32.zip"
  "TaluNetworkCheck-$version-win64.zip"
  "${package}_${version}_amd64.deb"
)
# Enough of diffoscope's account to see what differs: of a binary it has no
# reader for (the installer) it shows a hex dump of the whole file.
readonly kDiffoscopeLines=200
# Far enough ahead that every time stamp a build lets through would differ.
readonly kLaterClock=+36h
# A lab of this test's own, beside the labs of the CTest runs.
export TALU_LAB_PREFIX=${TALU_LAB_PREFIX:-tpkg-}

if [[ $(id -u) -ne 0 ]]; then
  echo "deb package test: skipped: installing the package and the simulated home network need root" >&2
  exit 0
fi
if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
  echo "deb package test: the checkout has uncommitted changes; the second build is of the commit: commit first" >&2
  exit 1
fi

work=$(mktemp -d)
lab_up=0
cleanup() {
  ((lab_up)) && lab/down --check >/dev/null 2>&1
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed'; then
    apt-get purge -y -q "$package" >/dev/null 2>&1
  fi
  rm -rf "$work"
}
trap cleanup EXIT


# 1. The package and what the Debian tools say of it.
scripts/package
deb=$(echo dist/${package}_*_amd64.deb)
[[ -f $deb ]] || { echo "FAIL scripts/package made no $deb"; exit 1; }

# What a user gets, and nothing more: the lab's daemons stay out.
expected_files=(
  usr/bin/talu-network-check
  usr/bin/talu-network-check-window
  usr/share/applications/talu-network-check.desktop
  usr/share/doc/talu-network-check/changelog.gz
  usr/share/doc/talu-network-check/copyright
  usr/share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/talu-network-check.png
  usr/share/icons/hicolor/scalable/apps/talu-network-check.svg
  usr/share/man/man1/talu-network-check-window.1.gz
  usr/share/man/man1/talu-network-check.1.gz
  usr/share/metainfo/example.talu_p2p.network_check.metainfo.xml
)
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | LC_ALL=C sort >"$work/contents"
if diff -u <(printf '%s\n' "${expected_files[@]}" | LC_ALL=C sort) "$work/contents"; then
  pass "the package holds the programs, their manual page, desktop entry, metadata, icons and documents"
else
  fail "the package's files (above: - expected, + found)"
fi
# The libraries' packages come from dpkg-shlibdeps; the font and Qt's
# platform plug-ins are named by hand.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in fonts-wqy-microhei qt6-qpa-plugins libc6 libqt6widgets6 libcurl4; do
  [[ ", $depends," == *", $needed "* || ", $depends," == *", $needed,"* ]] ||
    fail "the package does not depend on $needed"
done

# lintian warns when it runs as root: it reads the package as nobody.
chmod 755 "$work"
mkdir -m 755 "$work/lintian"
install -m 644 "$deb" "$work/lintian/"
echo "--- lintian"
if runuser -u nobody -- env HOME="$work/lintian" lintian --fail-on error,warning --display-info \
     "$work/lintian/${deb##*/}"; then
  pass "lintian: no error and no warning"
else
  fail "lintian reports errors or warnings"
fi
echo "--- appstreamcli validate"
dpkg-deb -x "$deb" "$work/unpacked"
metainfo=("$work"/unpacked/usr/share/metainfo/*.metainfo.xml)
if appstreamcli validate --no-net "${metainfo[@]}"; then
  pass "appstreamcli: no error and no warning"
else
  fail "appstreamcli validate"
fi

# 2. The same commit again, elsewhere and later: every artefact of dist/
# (this package, and the Windows installer and zips) the same bytes.
git clone -q --no-local "$root" "$work/second"
git -C "$work/second" checkout -q --detach "$(git rev-parse HEAD)"
(cd "$work/second" && faketime -f "$kLaterClock" scripts/package >/dev/null)
if diff <(cut -d' ' -f3- dist/SHA256SUMS) <(printf '%s\n' "${kArtefacts[@]}"); then
  pass "scripts/package builds every artefact and lists it in SHA256SUMS"
else
  fail "dist/SHA256SUMS does not list exactly the artefacts (above: < listed, > expected)"
fi
while read -r first name; do
  second=$(sha256sum "$work/second/dist/$name" 2>/dev/null | cut -d' ' -f1) || true
  echo "$name"
  echo "  first build:  $first  $root/dist"
  echo "  second build: ${second:-(none)}  $work/second/dist"
  if [[ $first == "$second" ]]; then
    pass "two builds give the same bytes: $name"
  else
    fail "two builds differ: $name"
    if command -v diffoscope >/dev/null; then
      diffoscope "dist/$name" "$work/second/dist/$name" | head -n "$kDiffoscopeLines" || true
    else
      echo "     (install diffoscope for an account of the differences)"
    fi
  fi
done <dist/SHA256SUMS

# 3. Installed as a user installs it, run in the simulated home network.
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed'; then
  apt-get purge -y -q "$package" >/dev/null
fi
apt-get install -y -q --no-install-recommends "./$deb" >/dev/null
program=$(command -v "$package") || true
if [[ $program == /usr/bin/$package && -x /usr/bin/$package-window ]]; then
  pass "installed: $program and $program-window"
else
  fail "the package installs no /usr/bin/$package (found '$program')"
fi

# The lab's daemons come from the package's build: the same host names.
cmake --build "$build_dir" -j2 --target scheduler_responder peer_responder page_server >/dev/null
lab_up=1
lab/up --build-dir "$build_dir" >/dev/null
if app/tests/lab_whole_run.sh "/usr/bin/$package"; then
  pass "the installed program's whole run in the lab"
else
  fail "the installed program's whole run in the lab"
fi
if tests/scenarios/scenario.sh default "/usr/bin/$package"; then
  pass "the installed program's whole table in the lab"
else
  fail "the installed program's whole table in the lab"
fi
lab/down --check >/dev/null
lab_up=0

# 4. Purged, nothing of it is left. Directories that other packages share
# (usr/bin, the icon theme's) stay.
dpkg -L "$package" >"$work/files"
apt-get purge -y -q "$package" >/dev/null
left=()
while IFS= read -r path; do
  [[ $path == /. ]] && continue
  if [[ -d $path && ! -L $path ]]; then
    # A directory that still holds something holds other packages' files.
    [[ -z $(ls -A "$path") ]] && ! dpkg-query -S "$path" >/dev/null 2>&1 && left+=("$path")
  elif [[ -e $path || -L $path ]]; then
    left+=("$path")
  fi
done <"$work/files"
if ((${#left[@]} == 0)); then
  pass "purged: none of the package's $(wc -l <"$work/files") paths is left"
else
  fail "purged, yet left behind: ${left[*]}"
fi

finish_checks "deb package test"
