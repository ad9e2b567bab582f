# A private OpenSSH server on loopback for the shell tests. Source it (it
# sources common.sh when that is not loaded yet); the server is stopped on
# exit with everything else that common.sh started.
#
#   sshd_account NAME [PASSWORD] [PUBKEY_FILE]   test account (idempotent)
#   sshd_start                                   server on a free port
#   sshd_foreign_known_hosts FILE                same host, another key
#
# After sshd_start: SSHD_PORT, SSHD_DIR, SSHD_LOG (the server's log),
# SSHD_KNOWN_HOSTS (entries for [127.0.0.1]:port and [localhost]:port) and
# SSHD_HOST_KEY (private key; .pub beside it). SSHD_LOGLEVEL (default
# VERBOSE) and SSHD_EXTRA_CONFIG (lines appended to sshd_config) may be set
# before sshd_start.

if ! declare -F spawn >/dev/null; then
  # shellcheck source=common.sh
  source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
fi
need_root "a private sshd with test accounts"

# Accounts are machine-wide and tests run in parallel: one lock for all.
SSHD_ACCOUNT_LOCK=/tmp/pellucard-test-accounts.lock

# sshd_account NAME [PASSWORD] [PUBKEY_FILE]: makes the account when it is
# missing, then sets its password (or locks it when none is given) and, with
# a public key file, its authorized_keys. Safe to call again at any time.
sshd_account() {
  local name=$1 password=${2:-} pubkey=${3:-}
  (
    flock 9
    id "$name" >/dev/null 2>&1 || useradd -m -s /bin/bash "$name"
    if [[ -n "$password" ]]; then
      echo "$name:$password" | chpasswd
    else
      passwd -l "$name" >/dev/null
    fi
    if [[ -n "$pubkey" ]]; then
      install -d -m 700 -o "$name" -g "$name" "/home/$name/.ssh"
      install -m 600 -o "$name" -g "$name" "$pubkey" "/home/$name/.ssh/authorized_keys"
    fi
  ) 9>"$SSHD_ACCOUNT_LOCK"
}

# sshd_start: starts sshd on 127.0.0.1 with its own host key, password and
# public-key authentication and internal-sftp, and waits until it listens.
sshd_start() {
  SSHD_DIR="$T/sshd"
  mkdir -p "$SSHD_DIR" /run/sshd
  chmod 755 /run/sshd
  SSHD_HOST_KEY="$SSHD_DIR/host_ed25519"
  ssh-keygen -q -t ed25519 -N '' -C testhost -f "$SSHD_HOST_KEY"
  SSHD_PORT=$(free_port)
  SSHD_LOG="$SSHD_DIR/sshd.log"
  cat >"$SSHD_DIR/sshd_config" <<EOF
Port $SSHD_PORT
ListenAddress 127.0.0.1
HostKey $SSHD_HOST_KEY
PidFile $SSHD_DIR/sshd.pid
AuthorizedKeysFile .ssh/authorized_keys
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication yes
PermitRootLogin no
UsePAM yes
Subsystem sftp internal-sftp
LogLevel ${SSHD_LOGLEVEL:-VERBOSE}
${SSHD_EXTRA_CONFIG:-}
EOF
  /usr/sbin/sshd -t -f "$SSHD_DIR/sshd_config" || fail "sshd rejects its configuration"
  spawn /usr/sbin/sshd -D -e -f "$SSHD_DIR/sshd_config" 2>"$SSHD_LOG"
  wait_for 10 port_open "$SSHD_PORT" || fail "sshd does not listen: $(last_words "$SSHD_LOG")"
  SSHD_KNOWN_HOSTS="$SSHD_DIR/known_hosts"
  local key
  key=$(cut -d' ' -f1,2 "$SSHD_HOST_KEY.pub")
  printf '[127.0.0.1]:%s %s\n[localhost]:%s %s\n' "$SSHD_PORT" "$key" "$SSHD_PORT" "$key" \
    >"$SSHD_KNOWN_HOSTS"
  export SSHD_PORT SSHD_DIR SSHD_LOG SSHD_KNOWN_HOSTS SSHD_HOST_KEY
}

# sshd_foreign_known_hosts FILE: a known-hosts file that names this server
# with a key it does not have (a changed host key).
sshd_foreign_known_hosts() {
  local file=$1 other="$SSHD_DIR/foreign_ed25519"
  [[ -f "$other" ]] || ssh-keygen -q -t ed25519 -N '' -C foreign -f "$other"
  local key
  key=$(cut -d' ' -f1,2 "$other.pub")
  printf '[127.0.0.1]:%s %s\n[localhost]:%s %s\n' "$SSHD_PORT" "$key" "$SSHD_PORT" "$key" >"$file"
}
