#!/usr/bin/env bash
# The README's demo without a display: it signs in by itself and saves the
# remote desktop as the viewer shows it. It takes the build's service port,
# so it runs in a network namespace of its own.
((EUID == 0)) || { echo "SKIP: a network namespace needs root"; exit 77; }
if [[ -z ${DEMO_TEST_NETNS:-} ]]; then
  exec unshare -n -m --propagation private env DEMO_TEST_NETNS=1 bash "$0" "$@"
fi
source "$SOURCE_DIR/tests/lib/common.sh"
own_network
unset DISPLAY SSL_CERT_DIR CURL_CA_BUNDLE https_proxy HTTPS_PROXY all_proxy ALL_PROXY

out=$(BUILD_DIR=$BUILD_DIR timeout 150 bash "$SOURCE_DIR/scripts/demo-run.sh" "$T/desktop.png") ||
  fail "the demo failed: $out"
[[ $out == *"$T/desktop.png"* ]] || fail "the demo did not name its screenshot: $out"
# The stand-in desktop's picture: its red box, yellow disc and green bar,
# within what JPEG may change.
near() {  # near X Y R G B
  local r g b
  IFS=', ' read -r r g b < <(/usr/bin/convert "$T/desktop.png" -format "%[fx:int(255*p{$1,$2}.r)], %[fx:int(255*p{$1,$2}.g)], %[fx:int(255*p{$1,$2}.b)]" info:)
  ((${r:-999} - $3 < 12 && $3 - ${r:-999} < 12 && g - $4 < 12 && $4 - g < 12 && b - $5 < 12 && $5 - b < 12))
}
near 100 100 224 60 49 && near 880 140 242 193 78 && near 500 580 0 177 89 ||
  fail "the screenshot is not the remote desktop"
echo "demo: $out"
