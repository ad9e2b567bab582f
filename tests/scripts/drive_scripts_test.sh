#!/usr/bin/env bash
# The drive-mapping scripts of the installation, run as the launcher runs
# them, against a stand-in gio that notes its arguments and its input: the
# user name stays data, the password reaches gio only on its input, and a
# machine without gio is left alone.
source "$SOURCE_DIR/tests/lib/common.sh"
scripts=$SOURCE_DIR/scripts
mkdir -p "$T/bin" "$T/work"
cat >"$T/bin/gio" <<GIO
#!/bin/sh
{ printf 'args:'; printf ' [%s]' "\$@"; printf '\n'; } >>"$T/gio.log"
if [ "\$1 \$2" = "mount -l" ]; then
  printf '%s\n' "Mount(0): jo on 127.0.0.1 -> ftp://jo@127.0.0.1:8021/" \
    "Mount(1): other -> ftp://jo@ftp.example:8021/" "Mount(2): dav -> dav://127.0.0.1:8022/"
  exit 0
fi
printf 'input: [%s]\n' "\$(cat)" >>"$T/gio.log"
GIO
chmod 755 "$T/bin/gio"
cd "$T/work"

# run SCRIPT ARGS...: as the launcher starts it, with the stand-in gio.
run() { PATH=$T/bin:$PATH PELLUCARD_FTP_PASSWORD='share pw' sh "$scripts/$1" "${@:2}"; }

user='jo $(touch pwned) `touch pwned2`;touch pwned3 "@x'
run mapftp.sh "$user" || fail "mapftp.sh failed"
encoded=$(printf '%s' "$user" | od -An -v -tx1 | tr -d ' \n' | sed 's/../%&/g')
expected="args: [mount] [ftp://$encoded@127.0.0.1:8021/]
input: [share pw]"
[[ $(cat "$T/gio.log") == "$expected" ]] || fail "mapftp.sh ran: $(cat "$T/gio.log")"
[[ -z $(ls "$T/work") ]] || fail "the user name ran commands: $(ls "$T/work")"

: >"$T/gio.log"
run mapwebdav.sh || fail "mapwebdav.sh failed"
[[ $(head -n1 "$T/gio.log") == "args: [mount] [dav://127.0.0.1:8022/]" ]] ||
  fail "mapwebdav.sh ran: $(cat "$T/gio.log")"

# Only the share that mapftp.sh maps is unmapped.
: >"$T/gio.log"
run unmapftp.sh || fail "unmapftp.sh failed"
[[ $(grep -c '^args:' "$T/gio.log") == 2 ]] &&
  grep -qxF "args: [mount] [-u] [ftp://jo@127.0.0.1:8021/]" "$T/gio.log" ||
  fail "unmapftp.sh ran: $(cat "$T/gio.log")"

# Without gio: nothing to do, and no failure for the launcher to ignore.
for script in mapftp.sh mapwebdav.sh unmapftp.sh; do
  PATH=/nonexistent /bin/sh "$scripts/$script" someone 2>"$T/err" || fail "$script failed without gio"
done
echo "drive scripts: the user name is data, the password goes on gio's input"
