#!/usr/bin/env bash
# Checks that each layer includes only from the layers below it: the codec nothing of the
# command-line tool, the file host or the window framework; fileutil nothing of the codec or
# the programs; the platform's system services nothing above them. Prints each include that
# breaks the rule and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
# forbid FOLDER PATTERN WHY: no tracked source under FOLDER includes a header matching PATTERN.
forbid() {
    local found
    found=$(git grep -n -E "^\s*#\s*include\s+\"($2)" -- "$1" || true)
    if [ -n "$found" ]; then
        printf '%s includes %s:\n%s\n' "$1" "$3" "$found"
        status=1
    fi
}
forbid codec/ 'cli/|packer/|wrapper/|platform/file_host/|platform/window/|platform/launch/' \
    "what only the programs use"
forbid fileutil/ 'codec/|cli/|packer/|wrapper/|platform/file_host/|platform/launch/' \
    "a layer above it"
forbid platform/system/ 'codec/|fileutil/|cli/|packer/|wrapper/|platform/file_host/|platform/window/|platform/launch/' \
    "a layer above it"
forbid platform/file_host/ 'codec/|fileutil/|cli/|packer/|wrapper/' "a layer above it"
forbid platform/window/ 'codec/|fileutil/|cli/|packer/|wrapper/' "a layer above it"
forbid platform/launch/ 'codec/|fileutil/|cli/|packer/|wrapper/' "a layer above it"
# No product source includes anything of the tests.
forbid codec/ 'tests/' "the tests"
forbid fileutil/ 'tests/' "the tests"
forbid platform/ 'tests/' "the tests"
forbid cli/ 'tests/' "the tests"
forbid packer/ 'tests/' "the tests"
forbid wrapper/ 'tests/' "the tests"
# Every project header is named by its folder.
bare=$(git grep -n -E '^\s*#\s*include\s+"[^/"]+"' -- '*.cpp' '*.h' '*.rc' || true)
if [ -n "$bare" ]; then
    printf 'includes without their folder:\n%s\n' "$bare"
    status=1
fi
exit $status
