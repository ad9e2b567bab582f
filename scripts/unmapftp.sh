#!/bin/sh
# Unmaps the FTP share that scripts/mapftp.sh mapped, once the session's
# tunnel has ended.
#
#   sh scripts/unmapftp.sh
command -v gio >/dev/null 2>&1 || exit 0
# Mounts are listed as "Mount(n): NAME -> LOCATION".
gio mount -l 2>/dev/null | sed -n 's|^.* -> \(ftp://[^/ ]*@127\.0\.0\.1:8021/\)$|\1|p' |
  while IFS= read -r location; do
    timeout 60 gio mount -u "$location" </dev/null >/dev/null 2>&1 ||
      echo "unmapftp: $location could not be unmapped" >&2
  done
exit 0
