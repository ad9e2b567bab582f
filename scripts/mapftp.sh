#!/bin/sh
# Maps the session's FTP share, which the tunnel-mode ssh brings to
# 127.0.0.1:8021, as a network location of the desktop (GIO).
#
#   sh scripts/mapftp.sh USER     (the share's password in PELLUCARD_FTP_PASSWORD)
#
# The launcher runs it from its installation folder once the tunnel's ssh
# holds the share's forwards. The user name is data: it only goes,
# percent-encoded, into the location; the password goes to gio on its
# standard input. Where nothing can mount the share, nothing happens.
if ! command -v gio >/dev/null 2>&1; then
  echo "mapftp: gio is not installed; the FTP share is not mapped" >&2
  exit 0
fi
user=$(printf '%s' "${1-}" | od -An -v -tx1 | tr -d ' \n' | sed 's/../%&/g')
if ! printf '%s\n' "${PELLUCARD_FTP_PASSWORD-}" |
  timeout 60 gio mount "ftp://$user@127.0.0.1:8021/" >/dev/null 2>&1; then
  echo "mapftp: the FTP share could not be mapped" >&2
fi
exit 0
