#!/bin/sh
# Maps the session's WebDAV share, which the tunnel-mode ssh brings to
# 127.0.0.1:8022, as a network location of the desktop (GIO).
#
#   sh scripts/mapwebdav.sh
#
# The launcher runs it from its installation folder for a session with the
# share, once the tunnel's ssh holds that forward; a machine that cannot
# mount it leaves everything as it was.
if ! command -v gio >/dev/null 2>&1; then
  echo "mapwebdav: gio is not installed; the WebDAV share is not mapped" >&2
  exit 0
fi
if ! timeout 60 gio mount "dav://127.0.0.1:8022/" </dev/null >/dev/null 2>&1; then
  echo "mapwebdav: the WebDAV share could not be mapped" >&2
fi
exit 0
