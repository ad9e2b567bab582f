#!/usr/bin/env bash
# Runs the desktop programs' tests under Xvfb in an installation folder
# whose programs and drive scripts are stand-ins that record their starts,
# and in one whose ssh is the system's, against a private sshd.
# Usage: desktop_programs_test.sh TEST_BINARY RECORDER
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/sshd.sh"
binary=$1 recorder=$2

# install DIR PROGRAMS...: the stand-ins of those programs, and the scripts.
install() {
  local dir=$1 program
  shift
  for program in "$@"; do
    mkdir -p "$dir/$program"
    ln -s "$recorder" "$dir/$program/$(basename "${program/openssh/ssh}")"
  done
  mkdir -p "$dir/scripts"
  for script in mapftp mapwebdav unmapftp; do
    cp "$SOURCE_DIR/tests/launcher/app/script_recorder.sh" "$dir/scripts/$script.sh"
  done
}
install "$T/install" panoview openssh nxproxy vcxsrv
install "$T/broken" openssh
install "$T/real" panoview
mkdir -p "$T/real/openssh"
ln -s /usr/bin/ssh "$T/real/openssh/ssh"
mkdir -p "$T/records" "$T/tmp"
export INSTALL_DIR=$T/install BROKEN_INSTALL_DIR=$T/broken REAL_INSTALL_DIR=$T/real
export RECORD_DIR=$T/records TMPDIR=$T/tmp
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
SSHD_EXTRA_CONFIG=$(printf 'StrictModes no\nMatch User vasknx\n  AuthorizedKeysFile %s\n' "$T/vasknx_authorized_keys")
sshd_start
cp "$SSHD_KNOWN_HOSTS" "$resources/known_hosts"
# Neither the user's ssh set-up nor an agent reaches the ssh children.
export HOME=$T/home SSH_AUTH_SOCK=$T/no-agent
mkdir -p "$HOME/.ssh"
printf 'Host *\n  ProxyCommand /bin/false\n' >"$HOME/.ssh/config"
start_xvfb 1024x768x24
timeout 150 "$binary"
