# Runs a test program against a real sshd on loopback that serves the tunnel
# account vasknx the way the session service does: its request key runs a
# command that answers one session request line, its forward key only
# forwards, and both may open forwards to 127.0.0.1. The program finds the
# files in PELLUCARD_TEST_SSH_DIR and the server's port in
# PELLUCARD_TEST_SSH_PORT.
source "$SOURCE_DIR/tests/lib/common.sh"
program=$1

mkdir -p /run/sshd && chmod 755 /run/sshd
# Tests run in parallel; only one of them may add the account.
flock /tmp/pellucard-accounts.lock bash -c \
  'id vasknx >/dev/null 2>&1 || useradd -M -d /nonexistent -s /bin/sh vasknx'

chmod 755 "$T"
ssh-keygen -q -t ed25519 -N '' -C testhost -f "$T/host_key"
ssh-keygen -q -t rsa -b 2048 -m PEM -N '' -C request -f "$T/request_key"
ssh-keygen -q -t ed25519 -N '' -C forward -f "$T/forward_key"
ssh-keygen -q -t rsa -b 2048 -m PEM -N '' -C stranger -f "$T/stranger_key"
ssh-keygen -q -t ed25519 -N '' -C other -f "$T/other_host_key"
install -d -m 777 "$T/exchange"
install -m 644 "$SOURCE_DIR/tests/launcher/ssh/answer_request.py" "$T/answer_request.py"
{
  echo "command=\"/usr/bin/python3 $T/answer_request.py $T/exchange\",permitopen=\"127.0.0.1:*\" $(cat "$T/request_key.pub")"
  echo "command=\"/bin/cat\",permitopen=\"127.0.0.1:*\" $(cat "$T/forward_key.pub")"
} > "$T/authorized_keys"
chmod 644 "$T/authorized_keys"

port=$(free_port)
cat > "$T/sshd_config" <<CONFIG
Port $port
ListenAddress 127.0.0.1
HostKey $T/host_key
PidFile $T/sshd.pid
AuthorizedKeysFile $T/authorized_keys
StrictModes no
AllowUsers vasknx
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
AllowTcpForwarding yes
UsePAM yes
LogLevel VERBOSE
CONFIG
spawn /usr/sbin/sshd -D -e -f "$T/sshd_config" 2>"$T/sshd.log"
wait_port "$port"
ssh-keyscan -t ed25519 -p "$port" 127.0.0.1 2>/dev/null > "$T/known_hosts"
[[ -s "$T/known_hosts" ]] || fail "no host key from sshd"
# The same host with another key: a server whose key is not the known one.
echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$T/other_host_key.pub")" > "$T/other_known_hosts"

export PELLUCARD_TEST_SSH_DIR=$T PELLUCARD_TEST_SSH_PORT=$port
status=0
"$program" || status=$?
if ((status != 0)); then
  echo "--- sshd log" >&2
  tail -n 40 "$T/sshd.log" >&2
fi
exit "$status"
