# A private CUPS scheduler on loopback for the shell tests. Source it (it
# sources common.sh when that is not loaded yet); the scheduler is stopped on
# exit with everything else that common.sh started. It has its own
# configuration, state and spool folders, so the machine's CUPS is untouched.
#
#   cupsd_start                 scheduler on a free port
#   cupsd_printer NAME          raw queue whose jobs land in $CUPSD_OUT/NAME/
#
# After cupsd_start: CUPSD_PORT, CUPSD_DIR, CUPSD_LOG (the error log),
# CUPSD_OUT, and CUPS_SERVER=127.0.0.1:port exported for every CUPS client
# (lp, lpstat, libcups). PRINTER and LPDEST are unset and the client's own
# configuration (client.conf, ~/.cups/lpoptions) is moved under $T, so that no
# preset default of the machine leaks into a test.

if ! declare -F spawn >/dev/null; then
  # shellcheck source=common.sh
  source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
fi

# The backend that writes each job to its own file, byte for byte; CUPS runs
# a backend of mode 0700 as root.
cupsd_install_backend() {
  local backend=/usr/lib/cups/backend/testdir
  local source_file="${SHARED_DIR:-$(dirname "${BASH_SOURCE[0]}")/../../../shared}/testenv/cups-backend-testdir"
  cmp -s "$source_file" "$backend" && return 0
  [[ -f "$source_file" ]] || fail "missing $source_file"
  install -m 700 -o root -g root "$source_file" "$backend.new.$$"
  mv -f "$backend.new.$$" "$backend"
}

cupsd_start() {
  cupsd_install_backend
  CUPSD_DIR="$T/cups"
  CUPSD_OUT="$T/cups-out"
  mkdir -p "$CUPSD_DIR"/{spool,cache,state,log,tmp,certs} "$CUPSD_OUT"
  chmod 755 "$T" "$CUPSD_DIR"
  chmod 1777 "$CUPSD_DIR/tmp"
  chmod 710 "$CUPSD_DIR/spool"
  chgrp lp "$CUPSD_DIR/spool"
  CUPSD_PORT=$(free_port)
  CUPSD_LOG="$CUPSD_DIR/log/error_log"
  cat >"$CUPSD_DIR/cups-files.conf" <<EOF
ServerRoot $CUPSD_DIR
StateDir $CUPSD_DIR/state
CacheDir $CUPSD_DIR/cache
RequestRoot $CUPSD_DIR/spool
TempDir $CUPSD_DIR/tmp
AccessLog $CUPSD_DIR/log/access_log
ErrorLog $CUPSD_LOG
PageLog $CUPSD_DIR/log/page_log
FileDevice Yes
SystemGroup root
EOF
  cat >"$CUPSD_DIR/cupsd.conf" <<EOF
Listen 127.0.0.1:$CUPSD_PORT
LogLevel info
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultAuthType None
IdleExitTimeout 0
<Location />
  Order allow,deny
  Allow 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
  spawn cupsd -f -c "$CUPSD_DIR/cupsd.conf" -s "$CUPSD_DIR/cups-files.conf"
  wait_port "$CUPSD_PORT" 10
  mkdir -p "$T/cups-client" "$T/home"
  export CUPS_SERVER="127.0.0.1:$CUPSD_PORT" CUPS_SERVERROOT="$T/cups-client" HOME="$T/home"
  unset PRINTER LPDEST
  wait_for 10 lpstat -r || fail "cupsd on port $CUPSD_PORT does not answer"
  export CUPSD_PORT CUPSD_DIR CUPSD_LOG CUPSD_OUT
}

# cupsd_printer NAME: an enabled raw queue whose jobs are written to
# $CUPSD_OUT/NAME/job-<id>.prn.
cupsd_printer() {
  local name=$1
  mkdir -p "$CUPSD_OUT/$name"
  lpadmin -p "$name" -E -v "testdir:$CUPSD_OUT/$name" -m raw 2>/dev/null ||
    fail "lpadmin could not add printer $name"
}
