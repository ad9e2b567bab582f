#!/usr/bin/env bash
# Runs a test program against a private sshd on loopback that serves the
# tunnel account vasknx as the session service does: the request key runs a
# command that answers one session request line (the reply the test puts in
# exchange/reply; every byte received lands in exchange/request), the forward
# key only forwards, and both may open forwards to 127.0.0.1 only.
# Usage: vasknx_server.sh TEST_BINARY [ARGS...]
# The program finds in PELLUCARD_TEST_SSH_DIR: known_hosts,
# address_known_hosts (the server's key under its address only),
# foreign_known_hosts, request_key, forward_key, stranger_key (an RSA key
# the server does not accept), ed25519_key (accepted, but no RSA key),
# exchange/; the server's port in PELLUCARD_TEST_SSH_PORT and its log in
# SSHD_LOG, and install/ (an installation folder whose openssh/ssh is the
# system's ssh).
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/sshd.sh"
program=$1
shift

# The account is fixed and machine-wide; its keys for this test stay with
# this test's server.
id vasknx >/dev/null 2>&1 || sshd_account vasknx
chmod 755 "$T"
ssh-keygen -q -t rsa -b 2048 -m PEM -N '' -C request -f "$T/request_key"
ssh-keygen -q -t ed25519 -N '' -C forward -f "$T/forward_key"
ssh-keygen -q -t rsa -b 2048 -m PEM -N '' -C stranger -f "$T/stranger_key"
ssh-keygen -q -t ed25519 -N '' -C notrsa -f "$T/ed25519_key"
install -d -m 777 "$T/exchange"
install -m 644 "$SOURCE_DIR/tests/launcher/ssh/answer_request.py" "$T/answer_request.py"
answer="/usr/bin/python3 $T/answer_request.py $T/exchange"
{
  echo "command=\"$answer\",permitopen=\"127.0.0.1:*\" $(cat "$T/request_key.pub")"
  echo "command=\"$answer\",permitopen=\"127.0.0.1:*\" $(cat "$T/ed25519_key.pub")"
  echo "command=\"/bin/cat\",permitopen=\"127.0.0.1:*\" $(cat "$T/forward_key.pub")"
} >"$T/vasknx_authorized_keys"
chmod 644 "$T/vasknx_authorized_keys"
SSHD_EXTRA_CONFIG=$(printf 'StrictModes no\nMatch User vasknx\n  AuthorizedKeysFile %s\n' \
  "$T/vasknx_authorized_keys")
sshd_start
cp "$SSHD_KNOWN_HOSTS" "$T/known_hosts"
sshd_foreign_known_hosts "$T/foreign_known_hosts"

# The ssh program of the test's installation folder.
mkdir -p "$T/install/openssh"
ln -s /usr/bin/ssh "$T/install/openssh/ssh"
grep -v '^\[localhost\]' "$T/known_hosts" >"$T/address_known_hosts"

# ssh reads no configuration of the user who runs the tests. The program
# sees an /etc/hosts in which localhost resolves to ::1 first.
export HOME=$T PELLUCARD_TEST_SSH_DIR=$T PELLUCARD_TEST_SSH_PORT=$SSHD_PORT SSHD_LOG
unshare -m --propagation private sh -c \
  'mount --bind "$1" /etc/hosts && shift && PELLUCARD_TEST_V6_FIRST_HOSTS=1 exec "$@"' \
  _ "$(v6_first_hosts)" "$program" "$@" || {
  status=$?
  echo "--- sshd log" >&2
  tail -n 40 "$SSHD_LOG" >&2
  exit "$status"
}
