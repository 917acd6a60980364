# The package tests' verdicts: sourced, not run.
# shellcheck shell=bash
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
pass() { echo "ok   $*"; }

# NAME: the verdict of the test called NAME, as its exit status.
finish_checks() {
  if ((failures)); then
    echo "$1: $failures check(s) failed"
    exit 1
  fi
  echo "$1: all checks passed"
}

# The project's version, where it is written once: the top CMakeLists.txt.
project_version() {
  sed -n 's/^project([A-Za-z]* VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt
}
