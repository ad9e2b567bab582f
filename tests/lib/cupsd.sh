# A private CUPS scheduler on loopback for the shell tests. Source it (it
# sources common.sh when that is not loaded yet); the scheduler is stopped on
# exit with everything else that common.sh started. It has its own
# configuration, state, spool and backends under $T, so the machine's CUPS
# and its printers are untouched, and tests using it run in parallel.
#
#   cupsd_start                 scheduler on a free port
#   cupsd_printer NAME          raw queue whose jobs land in $CUPSD_OUT/NAME/
#   cupsd_none                  CUPS clients point at a port where nothing listens
#
# After cupsd_start: CUPSD_PORT, CUPSD_DIR, CUPSD_LOG (the error log),
# CUPSD_OUT, CUPSD_PID (the scheduler's), and CUPS_SERVER=127.0.0.1:port exported for every CUPS client
# (lp, lpstat, libcups). Either way PRINTER and LPDEST are unset and the
# client's own configuration (client.conf, ~/.cups/lpoptions) is moved under
# $T, so that no preset default of the machine leaks into a test.

if ! declare -F spawn >/dev/null; then
  # shellcheck source=common.sh
  source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
fi

cupsd_isolate_client() {
  mkdir -p "$T/cups-client" "$T/home"
  export CUPS_SERVERROOT="$T/cups-client" HOME="$T/home"
  unset PRINTER LPDEST
}

# The scheduler runs the machine's filters and helpers, but a backend of its
# own that files jobs into a folder. CUPS runs a backend of mode 0700 as root.
cupsd_server_bin() {
  local bin=$1 program
  mkdir -p "$bin/backend"
  for program in /usr/lib/cups/*; do
    [[ $program == */backend ]] || ln -s "$program" "$bin/"
  done
  install -m 700 "$(dirname "${BASH_SOURCE[0]}")/cups_testdir_backend.sh" "$bin/backend/testdir"
}

cupsd_write_config() {
  cat >"$CUPSD_DIR/cups-files.conf" <<EOF
ServerRoot $CUPSD_DIR
ServerBin $CUPSD_DIR/bin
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
  JobPrivateAccess default
  JobPrivateValues default
  SubscriptionPrivateAccess default
  SubscriptionPrivateValues default
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
}

# lpstat -r exits with 0 either way; only its text tells.
cupsd_running() { lpstat -r 2>/dev/null | grep '^scheduler is running' >/dev/null; }

cupsd_start() {
  need_root "a private cupsd"
  CUPSD_DIR="$T/cups"
  CUPSD_OUT="$T/cups-out"
  CUPSD_LOG="$CUPSD_DIR/log/error_log"
  CUPSD_PORT=$(free_port)
  mkdir -p "$CUPSD_DIR"/{spool,cache,state,log,tmp,certs} "$CUPSD_OUT"
  chmod 755 "$T" "$CUPSD_DIR"
  chmod 1777 "$CUPSD_DIR/tmp"
  chmod 710 "$CUPSD_DIR/spool"
  chgrp lp "$CUPSD_DIR/spool"
  cupsd_server_bin "$CUPSD_DIR/bin"
  cupsd_write_config
  spawn cupsd -f -c "$CUPSD_DIR/cupsd.conf" -s "$CUPSD_DIR/cups-files.conf"
  CUPSD_PID=${PIDS[-1]}
  cupsd_isolate_client
  export CUPS_SERVER="127.0.0.1:$CUPSD_PORT"
  wait_for 10 cupsd_running ||
    fail "cupsd on port $CUPSD_PORT does not answer: $(cat "$CUPSD_LOG" 2>/dev/null)"
  export CUPSD_PORT CUPSD_DIR CUPSD_LOG CUPSD_OUT CUPSD_PID
}

# cupsd_printer NAME: an enabled raw queue whose jobs are written to
# $CUPSD_OUT/NAME/job-<id>.prn, their titles to job-<id>.title.
cupsd_printer() {
  local name=$1
  mkdir -p "$CUPSD_OUT/$name"
  lpadmin -p "$name" -E -v "testdir:$CUPSD_OUT/$name" -m raw 2>"$T/lpadmin.err" ||
    fail "lpadmin -p $name: $(cat "$T/lpadmin.err")"
}

# cupsd_none: no scheduler at all; CUPS_SERVER names a loopback port where
# nothing listens.
cupsd_none() {
  cupsd_isolate_client
  export CUPS_SERVER="127.0.0.1:$(free_port)"
}
