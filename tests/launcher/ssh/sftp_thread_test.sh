# Runs the printing worker's tests against a private sshd on loopback, in a
# network namespace of their own, where they may block the server's port,
# and a mount namespace of their own, where localhost resolves to ::1 first
# and small file systems stand in for temporary folders that cannot take a
# file.
# Usage: sftp_thread_test.sh TEST_BINARY
source "$SOURCE_DIR/tests/lib/common.sh"
if [[ -z ${PRINT_TEST_NAMESPACES:-} ]]; then
  need_root "network and mount namespaces"
  status=0
  PRINT_TEST_NAMESPACES=1 unshare -n -m --propagation private bash "$0" "$@" || status=$?
  exit $status
fi
own_network
source "$SOURCE_DIR/tests/lib/sshd.sh"
binary=$1

# The worker signs in as the sanitised form of this ID.
export PRINT_TEST_ID=pc.print.worker PRINT_TEST_PASSWORD='Pw-1 print'
export PRINT_TEST_KEY_ACCOUNT=pcprnhostkey PRINT_TEST_KEY_PASSWORD='Pw-2 hostkey'
sshd_account pc_dot_print_dot_worker "$PRINT_TEST_PASSWORD"
sshd_account "$PRINT_TEST_KEY_ACCOUNT" "$PRINT_TEST_KEY_PASSWORD"
SSHD_LOGLEVEL=DEBUG1 sshd_start
export PRINT_TEST_HOST="127.0.0.1:$SSHD_PORT" PELLUCARD_TEST_OWN_NETWORK=1

mkdir -p "$T/tmp"
export TMPDIR="$T/tmp"
: >"$T/empty.known_hosts"
sshd_foreign_known_hosts "$T/foreign.known_hosts"

mount --bind "$(v6_first_hosts)" /etc/hosts
export PELLUCARD_TEST_V6_FIRST_HOSTS=1

# Temporary folders that cannot take a file, which the test binary remounts
# to give room: one full of inodes, one with 64 KiB of room, one read-only.
mkdir -p "$T/full" "$T/noinode" "$T/readonly"
mount -t tmpfs -o size=64k tmpfs "$T/full"
mount -t tmpfs -o size=64k,nr_inodes=1 tmpfs "$T/noinode"
mount -t tmpfs -o size=64k,ro tmpfs "$T/readonly"
export PRINT_TEST_FULL_TMP="$T/full" PRINT_TEST_NO_INODE_TMP="$T/noinode"
export PRINT_TEST_READ_ONLY_TMP="$T/readonly"
status=0
"$binary" || status=$?
umount "$T/full" "$T/noinode" "$T/readonly"
exit $status
