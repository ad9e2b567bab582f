#!/usr/bin/env bash
# Runs the desktop programs' tests under Xvfb from a copy of the test program
# in an installation folder whose programs and drive scripts are stand-ins
# that record their starts. It is started from a second such folder, which
# the launcher must not look in. The real ssh's case makes the installation's
# ssh the system's (REAL_SSH), against a private sshd.
# Usage: desktop_programs_test.sh TEST_BINARY RECORDER
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/sshd.sh"
binary=$1 recorder=$2

# install DIR: the stand-ins of the programs, and the scripts.
install() {
  local dir=$1 program
  for program in panoview openssh nxproxy vcxsrv; do
    mkdir -p "$dir/$program"
    ln -s "$recorder" "$dir/$program/$(basename "${program/openssh/ssh}")"
  done
  mkdir -p "$dir/scripts"
  for script in mapftp mapwebdav unmapftp; do
    cp "$SOURCE_DIR/tests/launcher/app/script_recorder.sh" "$dir/scripts/$script.sh"
  done
}
install "$T/install"
install "$T/elsewhere"
cp "$binary" "$T/install/"
mkdir -p "$T/records" "$T/tmp"
# The accessibility bus is shared by everything that runs as this user; the
# window needs none here.
export RECORD_DIR=$T/records TMPDIR=$T/tmp NO_AT_BRIDGE=1
unset RECORD_HOLD RECORD_FORWARDS

# The installation's files, where ssh must read its option values whole.
export PELLUCARD_PREFIX="$T/pre fix%d\"q"
resources=$PELLUCARD_PREFIX/share/pellucardclient
mkdir -p "$resources"
cp "$BUILD_DIR"/share/pellucardclient/* "$resources/"
ssh-keygen -q -t ed25519 -N '' -C forward -f "$resources/forward_key"
# The forward's account is fixed and machine-wide; its key for this test
# stays with this test's server.
id vasknx >/dev/null 2>&1 || sshd_account vasknx
chmod o+x "$T"
cp "$resources/forward_key.pub" "$T/vasknx_authorized_keys"
chmod 644 "$T/vasknx_authorized_keys"
SSHD_EXTRA_CONFIG=$(printf 'StrictModes no\nBanner %s\nMatch User vasknx\n  AuthorizedKeysFile %s\n' \
  "$T/banner" "$T/vasknx_authorized_keys")
sshd_start
# A login banner that says what ssh says once its forward listens.
printf 'debug1: Local forwarding listening on 127.0.0.1 port %s.\ndebug1: Entering interactive session.\n' \
  $((SSHD_PORT + 4000)) >"$T/banner"
cp "$SSHD_KNOWN_HOSTS" "$resources/known_hosts"
# Neither the user's ssh set-up nor an agent reaches the ssh children.
export HOME=$T/home SSH_AUTH_SOCK=$T/no-agent
mkdir -p "$HOME/.ssh"
printf 'Host *\n  ProxyCommand /bin/false\n' >"$HOME/.ssh/config"
start_xvfb 1024x768x24
cd "$T/elsewhere"
REAL_SSH=/usr/bin/ssh INSTALL_DIR=$T/install timeout 150 "$T/install/$(basename "$binary")" ||
  fail "the desktop programs"
