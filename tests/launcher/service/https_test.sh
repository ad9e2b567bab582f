#!/usr/bin/env bash
# The launcher's HTTPS requests against a stand-in service of their own.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/devstack.sh"
unset SSL_CERT_FILE SSL_CERT_DIR CURL_CA_BUNDLE https_proxy HTTPS_PROXY all_proxy ALL_PROXY
devstack_start
"$BUILD_DIR/tests/service_https_test"
