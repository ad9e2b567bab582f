#!/usr/bin/env bash
# panoview through websockify in front of Xvnc: over ws:// and wss:// its
# window shows Xvnc's screen; a wss:// certificate that does not verify ends
# the viewer with status 2 before it opens any window.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/viewer/viewer_lib.sh"
unset SSL_CERT_DIR CURL_CA_BUNDLE https_proxy HTTPS_PROXY http_proxy no_proxy NO_PROXY
start_xvfb 1280x1024x24

# A test CA and a certificate for 127.0.0.1 (not for the name localhost)
# signed by it, and a second CA that signed nothing here.
make_certs() {
  local ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  openssl req -x509 "${ec[@]}" -days 30 -subj /CN=ca -keyout "$T/ca.key" -out "$T/ca.pem" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
  openssl req -x509 "${ec[@]}" -days 30 -subj /CN=other -keyout "$T/other.key" \
    -out "$T/other.pem" -addext basicConstraints=critical,CA:TRUE
  openssl req "${ec[@]}" -subj "/CN=test server" -keyout "$T/server.key" -out "$T/server.csr"
  printf 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' >"$T/server.ext"
  openssl x509 -req -in "$T/server.csr" -CA "$T/ca.pem" -CAkey "$T/ca.key" -CAcreateserial \
    -days 30 -extfile "$T/server.ext" -out "$T/server.pem"
} 2>>"$T/openssl.log"
make_certs || fail "openssl: $(cat "$T/openssl.log")"

# Xvnc shows a gradient with a shape and text.
start_xvnc 400x300 -SecurityTypes None
"$CONVERT" -size 400x300 gradient:navy-orange -fill white -draw 'rectangle 20,20 150,90' \
  -fill black -font DejaVu-Sans -pointsize 24 -annotate +30+260 'bridge 0123' xwd:"$T/picture.xwd"
on_xvnc spawn xwud -in "$T/picture.xwd" -geometry +0+0

WS_PORT=$(free_port)
WSS_PORT=$(free_port)
spawn websockify "127.0.0.1:$WS_PORT" "127.0.0.1:$RFB_PORT" >>"$T/websockify.log" 2>&1
ws_pid=${PIDS[-1]}
spawn websockify --cert "$T/server.pem" --key "$T/server.key" --ssl-only \
  "127.0.0.1:$WSS_PORT" "127.0.0.1:$RFB_PORT" >>"$T/websockify.log" 2>&1
wait_port "$WS_PORT"
wait_port "$WSS_PORT"

# The same picture through each URL: exactly without JPEG over ws://, within
# a tolerance with the default JPEG over wss://.
export SSL_CERT_FILE=$T/ca.pem
same_picture_through() {
  local url=$1 fuzz=$2 pixels=$3
  shift 3
  start_panoview "$@" "$url"
  wait_window Corvelline
  # Xvnc paints its cursor into the picture until this client moves the pointer.
  xdotool mousemove --window "$WID" 390 290
  wait_same_picture 20 "$fuzz" "$pixels"
  python3 "$XTOOL" close "$WID"
  wait_exit 10
  ((PV_STATUS == 0)) || fail "$url: status $PV_STATUS: $(cat "$T/pv.err")"
}
same_picture_through "ws://127.0.0.1:$WS_PORT/desktop" 0 0 -quality -1 -subsample -1
same_picture_through "wss://127.0.0.1:$WSS_PORT/desktop?s=1" 12% 1500

# A certificate that does not verify: status 2, the reason on stderr, and no
# window was ever made (xev reports every window created on the display).
xev -root -event substructure >"$T/xev.log" 2>&1 &
PIDS+=($!)
# xev listens once it reports a window; one made before that goes unseen.
xev_listens() {
  local i
  for ((i = 0; i < 20; i++)); do
    xmessage -timeout 1 ready &
    PIDS+=($!)
    wait_for 1 grep -q CreateNotify "$T/xev.log" && return 0
  done
  return 1
}
xev_listens || fail "xev reports no windows"

refused_before_any_window() {
  local ca=$1 url=$2 reason=$3 windows
  windows=$(grep -c CreateNotify "$T/xev.log")
  SSL_CERT_FILE=$ca start_panoview "$url"
  wait_exit 15
  ((PV_STATUS == 2)) || fail "$url: status $PV_STATUS"
  grep -q "$reason" "$T/pv.err" || fail "$url: not \"$reason\" on stderr: $(cat "$T/pv.err")"
  sleep 0.3
  (($(grep -c CreateNotify "$T/xev.log") == windows)) || fail "$url: panoview made a window"
}
refused_before_any_window "$T/other.pem" "wss://127.0.0.1:$WSS_PORT/" "unable to get local issuer"
refused_before_any_window "$T/ca.pem" "wss://localhost:$WSS_PORT/" "hostname mismatch"
# The server's end while the viewer keeps sending pointer events: the viewer
# ends as after any server's end, with status 0 and no box.
start_panoview "ws://127.0.0.1:$WS_PORT/desktop"
wait_window Corvelline
(while :; do xdotool mousemove --window "$WID" $((RANDOM % 400)) $((RANDOM % 300)) || exit; done) \
  2>/dev/null &
PIDS+=($!)
kill "$ws_pid"
wait_exit 20
expect_status 0
[[ -z $(box_window Error) ]] || fail "the server's end showed a box"
echo "ws picture: all passed"
