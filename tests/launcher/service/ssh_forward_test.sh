#!/usr/bin/env bash
# The ssh port forward against a private sshd, with the installation's
# known-hosts and forward key files, from an installation folder whose
# openssh/ssh is the system's ssh.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/sshd.sh"
source "$SOURCE_DIR/tests/lib/devstack.sh"
unset SSL_CERT_FILE SSL_CERT_DIR CURL_CA_BUNDLE https_proxy HTTPS_PROXY all_proxy ALL_PROXY

export PELLUCARD_PREFIX=$T/prefix
resources=$PELLUCARD_PREFIX/share/pellucardclient
mkdir -p "$resources" "$T/install/openssh"
ssh-keygen -q -t ed25519 -N '' -C forward -f "$resources/forward_key"
# The forward's account is fixed and machine-wide; its keys for this test stay
# with this test's server.
id vasknx >/dev/null 2>&1 || sshd_account vasknx
chmod o+x "$T"
install -m 644 "$resources/forward_key.pub" "$T/vasknx_authorized_keys"
SSHD_EXTRA_CONFIG=$(printf 'StrictModes no\nMatch User vasknx\n  AuthorizedKeysFile %s\n' "$T/vasknx_authorized_keys")
sshd_start
cp "$SSHD_KNOWN_HOSTS" "$resources/known_hosts"
export FOREIGN_KNOWN_HOSTS=$T/foreign_known_hosts
sshd_foreign_known_hosts "$FOREIGN_KNOWN_HOSTS"
devstack_start
ln -s /usr/bin/ssh "$T/install/openssh/ssh"

export INSTALL_DIR=$T/install
HOME=$T "$BUILD_DIR/tests/service_ssh_forward_test" "$@" || { tail -20 "$SSHD_LOG"; ls -la "$resources"; exit 1; }
