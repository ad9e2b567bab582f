# A CUPS scheduler of the test's own, on a free loopback port, with its own
# configuration, state and spool under $T: it never sees the machine's
# printers, and tests using it run in parallel. Source after tests/lib/common.sh.

# isolate_cups_client: points libcups and the CUPS commands at nothing of the
# machine's own (client.conf, lpoptions, PRINTER, LPDEST).
isolate_cups_client() {
  mkdir -p "$T/cups-client" "$T/home"
  export CUPS_SERVERROOT=$T/cups-client HOME=$T/home
  unset PRINTER LPDEST
}

# start_private_cupsd: starts the scheduler and exports CUPS_SERVER for it.
start_private_cupsd() {
  local dir=$T/cupsd port
  port=$(free_port)
  mkdir -p "$dir"/{root,state,cache,spool,tmp,log}
  cat >"$dir/root/cupsd.conf" <<CONF
Listen 127.0.0.1:$port
LogLevel warn
Browsing No
WebInterface No
DefaultAuthType None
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
CONF
  cat >"$dir/root/cups-files.conf" <<CONF
ServerRoot $dir/root
StateDir $dir/state
CacheDir $dir/cache
RequestRoot $dir/spool
TempDir $dir/tmp
ServerBin /usr/lib/cups
DataDir /usr/share/cups
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
FileDevice Yes
CONF
  isolate_cups_client
  spawn cupsd -f -c "$dir/root/cupsd.conf" -s "$dir/root/cups-files.conf"
  export CUPS_SERVER=127.0.0.1:$port
  wait_for 10 cups_running || fail "private cupsd did not start: $(cat "$dir/log/error_log" 2>/dev/null)"
}

# lpstat -r exits with 0 either way; only its text tells.
cups_running() { lpstat -r 2>/dev/null | grep -q '^scheduler is running'; }

# add_printer NAME: a raw queue that throws its jobs away.
add_printer() {
  lpadmin -p "$1" -E -v file:///dev/null -m raw 2>"$T/lpadmin.err" ||
    fail "lpadmin -p $1: $(cat "$T/lpadmin.err")"
}

# use_no_cups_server: CUPS_SERVER names a loopback port where nothing listens.
use_no_cups_server() {
  isolate_cups_client
  export CUPS_SERVER=127.0.0.1:$(free_port)
}
