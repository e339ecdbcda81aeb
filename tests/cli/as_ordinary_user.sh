#!/usr/bin/env bash
# as_ordinary_user.sh COMMAND...: runs the command as an ordinary user, as the tool's users are:
# as nobody when the tests run as root (root may read and replace files that nobody else may),
# else as the user running the tests.
set -eu
if [ "$(id -u)" != 0 ]; then
    exec "$@"
fi
user=nobody
group=$(id -gn "$user")
# The test's folders must be the user's own; it makes them under a folder that it may write.
export TMPDIR
TMPDIR=$(mktemp -d)
chown "$user:$group" "$TMPDIR"
trap 'rm -rf "$TMPDIR"' EXIT
cd "$TMPDIR"
status=0
setpriv --reuid="$user" --regid="$group" --clear-groups --reset-env -- env TMPDIR="$TMPDIR" \
    YAL_NAMED_YALPACK="${YAL_NAMED_YALPACK:-}" PATH="$PATH" SHELL=/bin/bash "$@" || status=$?
exit $status
