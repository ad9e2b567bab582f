#!/usr/bin/env bash
# Starts the stand-in service on loopback: a test CA with its certificates,
# the API (api.py) and nginx in front of it; with --desktop also the remote
# desktop that its sessions hand out.
#
#   devstack/start.sh [--dir DIR] [--certs CERTS] [--port PORT] [--desktop] [--foreground]
#
# DIR (default: devstack/ itself) gets run/ (configuration, logs, pid file,
# the API's reply and request files). CERTS (default: DIR/certs) holds the
# test CA in ca.pem and the servers' certificates and keys, made when missing. PORT is the HTTPS port (default 18443; 0 picks a free
# one). The ports and paths are written to run/env as shell assignments and
# printed.
#
# --desktop: a TigerVNC Xvnc with VNC authentication, whose password is the
# session cookie, running openbox and an xterm, behind websockify; nginx
# routes the viewer's WebSocket path /desktop/https/127.0.0.1/<session port +
# 5000> to it, and the session request hands out that cookie and port
# (DEVSTACK_DESKTOP_* in run/env).
# Without --foreground the servers stay in the background: stop them
# with devstack/stop.sh [--dir DIR]. With --foreground the script waits and
# stops them when it ends or is signalled.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
base=$here certs='' port=18443 desktop=0 foreground=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --dir) base=$2; shift 2 ;;
    --certs) certs=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --desktop) desktop=1; shift ;;
    --foreground) foreground=1; shift ;;
    *) echo "usage: $0 [--dir DIR] [--certs CERTS] [--port PORT] [--desktop] [--foreground]" >&2; exit 2 ;;
  esac
done
mkdir -p "$base"
base=$(cd "$base" && pwd)
certs=${certs:-$base/certs} run=$base/run
mkdir -p "$certs" "$run/routes" "$run/nginx-tmp"
certs=$(cd "$certs" && pwd)

free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# server_cert NAME SAN: a certificate for SAN signed by the test CA.
server_cert() {
  local name=$1 san=$2
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=${name}" \
    -keyout "$certs/$name.key" -out "$certs/$name.csr" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n' \
    "$san" >"$certs/$name.ext"
  openssl x509 -req -in "$certs/$name.csr" -CA "$certs/ca.pem" -CAkey "$certs/ca.key" \
    -CAcreateserial -days 825 -extfile "$certs/$name.ext" -out "$certs/$name.pem" 2>/dev/null
  rm -f "$certs/$name.csr" "$certs/$name.ext"
}

# Several stand-ins may share one CA folder: the first one makes it.
(
  flock 9
  if [[ ! -s $certs/wrong-name.pem ]]; then
    umask 077
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650 \
      -subj "/CN=Pellucard devstack test CA" -keyout "$certs/ca.key" -out "$certs/ca.pem" \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
    server_cert server "DNS:localhost,IP:127.0.0.1"
    server_cert wrong-name "DNS:wrong-name.invalid"
    chmod 644 "$certs"/*.pem
  fi
) 9>"$certs/.lock"

# Every server runs in a process group of its own (job control), so that
# stop.sh ends it together with whatever it forked. run/devstack.pid lists
# the groups as they start, so that a start that fails half-way, or a stop
# from outside, ends everything started so far.
set -m
pids=()
record_group() {
  pids+=("$1")
  echo "${pids[*]}" >"$run/devstack.pid"
}
forget_last_group() {
  unset 'pids[-1]'
  echo "${pids[*]}" >"$run/devstack.pid"
}
stop_all() {
  bash "$here/stop.sh" --dir "$base"
  wait 2>/dev/null || true
}
rm -f "$run/env" "$run/devstack.pid"
trap stop_all EXIT
trap 'exit 1' INT TERM

wait_until() {  # wait_until SECONDS CMD...
  local limit=$1 i
  shift
  for ((i = 0; i < limit * 20; i++)); do
    "$@" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}
listens() { (exec 3<>"/dev/tcp/127.0.0.1/$1"); }
# nginx_listens PORT: our nginx itself listens there; a port taken by another
# program between the choice and the bind would answer a connection as well.
nginx_listens() { ss -Hltnp "sport = :$1" | grep "pid=$nginx_pid," >/dev/null; }
shows_terminal() { DISPLAY=$1 xdotool search --onlyvisible --name '^Pellucard stand-in terminal$' >/dev/null; }
has_window_manager() { DISPLAY=$1 xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }

# The desktop: Xvnc on a free display and port, painted with a picture, with
# openbox and an xterm, and websockify for nginx to route the viewer's
# WebSocket to. What does not need the desktop (websockify, the picture, the
# API and nginx) starts while Xvnc comes up, for every start costs on a busy
# machine.
rm -f "$run/routes/desktop.conf"
desktop_args=() desktop_env='' rfb='' ws='' picture=''
start_desktop() {
  local cookie i
  for i in 1 2 3 4 5; do
    rfb=$(free_port)
    ((rfb + 5000 <= 65535)) && break
  done
  ws=$(free_port)
  cookie=$(openssl rand -hex 12)
  # VNC authentication uses the first 8 characters of the password.
  (umask 077 && printf '%s\n' "$cookie" | vncpasswd -f >"$run/desktop.passwd")
  rm -f "$run/desktop.display"
  Xvnc -displayfd 8 -noreset -geometry 1024x768 -depth 24 -rfbport "$rfb" -localhost -nolisten tcp \
    -SecurityTypes VncAuth -PasswordFile "$run/desktop.passwd" -UseBlacklist=0 \
    -desktop "Pellucard stand-in desktop" 8>"$run/desktop.display" >"$run/xvnc.log" 2>&1 &
  record_group $!
  # websockify reaches Xvnc only once a viewer connects.
  websockify "127.0.0.1:$ws" "127.0.0.1:$rfb" >"$run/websockify.log" 2>&1 &
  record_group $!
  /usr/bin/convert -size 1024x768 gradient:'#1d4f7a-#58a6d6' \
    -fill '#e03c31' -draw 'rectangle 40,40 240,200' -fill '#f2c14e' -draw 'circle 880,140 960,140' \
    -fill '#00b159' -draw 'rectangle 40,560 984,600' -fill white -gravity north -pointsize 40 \
    -annotate +0+240 'Pellucard stand-in desktop' "$run/desktop.png" &
  picture=$!
  cat >"$run/routes/desktop.conf" <<CONF
location = /desktop/https/127.0.0.1/$((rfb + 5000)) {
  proxy_pass http://127.0.0.1:$ws;
  proxy_http_version 1.1;
  proxy_set_header Upgrade \$http_upgrade;
  proxy_set_header Connection "upgrade";
  proxy_read_timeout 1d;
}
CONF
  desktop_args=(--desktop-cookie "$cookie" --desktop-port "$rfb")
}

# show_desktop: once Xvnc has come up, its picture, window manager and terminal.
show_desktop() {
  local display
  wait_until 10 test -s "$run/desktop.display" && wait_until 10 listens "$rfb" ||
    { echo "devstack: Xvnc did not start: $(cat "$run/xvnc.log")" >&2; exit 1; }
  display=":$(head -n1 "$run/desktop.display")"
  wait "$picture" || { echo "devstack: the desktop's picture was not made" >&2; exit 1; }
  DISPLAY=$display display -window root "$run/desktop.png" >/dev/null 2>&1 &
  picture=$!
  # A window manager and a terminal, so that someone trying the demo can
  # click and type in the desktop; the terminal leaves the picture's boxes
  # and bar free.
  DISPLAY=$display openbox --sm-disable >"$run/openbox.log" 2>&1 &
  record_group $!
  wait_until 10 has_window_manager "$display" ||
    { echo "devstack: openbox did not start (see $run/openbox.log)" >&2; exit 1; }
  (cd "${HOME:-/}" && exec env DISPLAY="$display" xterm -geometry 80x16+270+310 \
    -title 'Pellucard stand-in terminal') >"$run/xterm.log" 2>&1 &
  record_group $!
  wait_until 10 shows_terminal "$display" ||
    { echo "devstack: the terminal did not open (see $run/xterm.log)" >&2; exit 1; }
  wait_until 10 listens "$ws" || { echo "devstack: websockify did not start" >&2; exit 1; }
  wait "$picture" || true
  desktop_env="DEVSTACK_DESKTOP_DISPLAY=$display
DEVSTACK_DESKTOP_PORT=$rfb
DEVSTACK_DESKTOP_COOKIE=${desktop_args[1]}"
}
[[ $desktop == 1 ]] && start_desktop

rm -f "$run/api.port" "$run/requests.jsonl"
# The log of requests holds the passwords that they carry: the owner's only.
(umask 077 && : >"$run/requests.jsonl")
[[ -f $run/replies.json ]] || echo '{}' >"$run/replies.json"
/usr/bin/python3 "$here/api.py" --port-file "$run/api.port" --replies "$run/replies.json" \
  --requests "$run/requests.jsonl" "${desktop_args[@]}" >"$run/api.log" 2>&1 &
record_group $!
wait_until 10 test -s "$run/api.port" || { echo "devstack: the API did not start" >&2; exit 1; }
api_port=$(cat "$run/api.port")

# A free port can be taken by another test between the choice and the bind:
# choose again when nginx cannot listen.
started=0
for attempt in 1 2 3; do
  https_port=$port
  [[ $port == 0 ]] && https_port=$(free_port)
  wrong_name_port=$(free_port)
  sed -e "s|@RUN@|$run|g" -e "s|@CERTS@|$certs|g" -e "s|@PORT@|$https_port|g" \
    -e "s|@WRONG_NAME_PORT@|$wrong_name_port|g" -e "s|@API_PORT@|$api_port|g" \
    "$here/nginx.conf.in" >"$run/nginx.conf"
  /usr/sbin/nginx -p "$run" -c "$run/nginx.conf" -e "$run/nginx-error.log" &
  nginx_pid=$!
  record_group "$nginx_pid"
  if wait_until 10 nginx_listens "$https_port" && wait_until 5 nginx_listens "$wrong_name_port"; then
    started=1
    break
  fi
  kill -- "-$nginx_pid" 2>/dev/null || true
  wait "$nginx_pid" 2>/dev/null || true
  forget_last_group
  [[ $port == 0 ]] || break
done
[[ $started == 1 ]] || { echo "devstack: nginx did not start (see $run/nginx-error.log)" >&2; exit 1; }
[[ $desktop == 1 ]] && show_desktop

# run/env appears complete or not at all: its presence says the service is up.
cat >"$run/env.new" <<ENV
DEVSTACK_PORT=$https_port
DEVSTACK_WRONG_NAME_PORT=$wrong_name_port
DEVSTACK_URL=https://localhost:$https_port
DEVSTACK_CA=$certs/ca.pem
DEVSTACK_RUN=$run
DEVSTACK_REPLIES=$run/replies.json
DEVSTACK_REQUESTS=$run/requests.jsonl
ENV
[[ -z $desktop_env ]] || echo "$desktop_env" >>"$run/env.new"
mv "$run/env.new" "$run/env"
cat "$run/env"

if [[ $foreground == 1 ]]; then
  trap 'exit 0' INT TERM
  wait
else
  trap - EXIT
fi
