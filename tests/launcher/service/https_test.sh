#!/usr/bin/env bash
# The launcher's HTTPS requests against a stand-in service of their own.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/devstack.sh"
unset SSL_CERT_FILE SSL_CERT_DIR CURL_CA_BUNDLE https_proxy HTTPS_PROXY all_proxy ALL_PROXY
devstack_start
"$BUILD_DIR/tests/service_https_test"
# The stand-in logged the logins' passwords, for its owner's eyes only.
curl -sS -o /dev/null --cacert "$DEVSTACK_CA" -d 'u=ann&p=s3cret' "$DEVSTACK_URL/session/start/"
grep -q '"body": "u=ann&p=s3cret"' "$DEVSTACK_REQUESTS" || fail "the stand-in logged no login"
[[ $(stat -c %a "$DEVSTACK_REQUESTS") == 600 ]] ||
  fail "the request log is readable by others: $(stat -c %A "$DEVSTACK_REQUESTS")"
