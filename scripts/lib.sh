# shellcheck shell=bash
# Sourced by the scripts, never run: what several of them need.

# fail MESSAGE...: the script's name and MESSAGE on standard error, then exit 1. A script that
# has more to say on failure defines its own fail and calls kv_fail from it.
kv_fail() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}
fail() { kv_fail "$@"; }

# kv_project_version BUILD_DIR: the project's version (project(VERSION)) as BUILD_DIR was
# configured with it.
kv_project_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}
