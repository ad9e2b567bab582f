# Runs the printing worker's tests against a private sshd on loopback.
# Usage: sftp_thread_test.sh TEST_BINARY
source "$SOURCE_DIR/tests/lib/sshd.sh"
binary=$1

# The worker signs in as the sanitised form of this ID.
export PRINT_TEST_ID=pc.print.worker PRINT_TEST_PASSWORD='Pw-1 print'
export PRINT_TEST_KEY_ACCOUNT=pcprnhostkey PRINT_TEST_KEY_PASSWORD='Pw-2 hostkey'
sshd_account pc_dot_print_dot_worker "$PRINT_TEST_PASSWORD"
sshd_account "$PRINT_TEST_KEY_ACCOUNT" "$PRINT_TEST_KEY_PASSWORD"
SSHD_LOGLEVEL=DEBUG1 sshd_start
export PRINT_TEST_HOST="127.0.0.1:$SSHD_PORT"

mkdir -p "$T/tmp"
export TMPDIR="$T/tmp"
: >"$T/empty.known_hosts"
sshd_foreign_known_hosts "$T/foreign.known_hosts"

# Temporary folders that cannot take a file need small file systems of their
# own, mounted only where the test binary sees them (it remounts them to
# give room): one full of inodes, one with 64 KiB of room, one read-only.
# There, too, localhost resolves to ::1 first.
mkdir -p "$T/full" "$T/noinode" "$T/readonly"
if unshare -m true 2>/dev/null; then
  unshare -m --propagation private bash -c '
    mount -t tmpfs -o size=64k tmpfs "$1" && mount -t tmpfs -o size=64k,nr_inodes=1 tmpfs "$2" &&
      mount -t tmpfs -o size=64k,ro tmpfs "$3" && mount --bind "$5" /etc/hosts &&
      PRINT_TEST_FULL_TMP="$1" PRINT_TEST_NO_INODE_TMP="$2" PRINT_TEST_READ_ONLY_TMP="$3" \
        PELLUCARD_TEST_V6_FIRST_HOSTS=1 exec "$4"' \
    _ "$T/full" "$T/noinode" "$T/readonly" "$binary" "$(v6_first_hosts)"
else
  "$binary"
fi
