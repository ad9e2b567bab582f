#!/usr/bin/env bash
# The ssh port forward against a private sshd, with the installation's
# known-hosts and forward key files, from an installation folder whose
# openssh/ssh is the system's ssh.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/sshd.sh"
source "$SOURCE_DIR/tests/lib/devstack.sh"
unset SSL_CERT_FILE SSL_CERT_DIR CURL_CA_BUNDLE https_proxy HTTPS_PROXY all_proxy ALL_PROXY

# The installation's files, where ssh must read its option values whole.
export PELLUCARD_PREFIX="$T/pre fix%d"
resources=$PELLUCARD_PREFIX/share/pellucardclient
mkdir -p "$resources" "$T/install/openssh" "$T/.ssh"
ssh-keygen -q -t ed25519 -N '' -C forward -f "$resources/forward_key"
ssh-keygen -q -t ed25519 -N '' -C stranger -f "$T/stranger_key"
export STRANGER_KEY=$T/stranger_key
# The user's own ssh set-up, which must not reach the forward: a
# configuration that breaks every connection, and an agent that holds the
# key the server accepts.
printf 'Host *\n  ProxyCommand /bin/false\n' >"$T/.ssh/config"
spawn ssh-agent -D -a "$T/agent.sock" >/dev/null
wait_for 10 test -S "$T/agent.sock" || fail "ssh-agent did not start"
export SSH_AUTH_SOCK=$T/agent.sock
ssh-add -q "$resources/forward_key"
# The forward's account is fixed and machine-wide; its keys for this test stay
# with this test's server.
id vasknx >/dev/null 2>&1 || sshd_account vasknx
chmod o+x "$T"
install -m 644 "$resources/forward_key.pub" "$T/vasknx_authorized_keys"
# The login banner, which sshd reads at each login: the tests write it.
export SSHD_BANNER=$T/banner
: >"$SSHD_BANNER"
SSHD_EXTRA_CONFIG=$(printf 'StrictModes no\nBanner %s\nMatch User vasknx\n  AuthorizedKeysFile %s\n' \
  "$SSHD_BANNER" "$T/vasknx_authorized_keys")
sshd_start
cp "$SSHD_KNOWN_HOSTS" "$resources/known_hosts"
export FOREIGN_KNOWN_HOSTS=$T/foreign_known_hosts
sshd_foreign_known_hosts "$FOREIGN_KNOWN_HOSTS"
devstack_start
ln -s /usr/bin/ssh "$T/install/openssh/ssh"

export INSTALL_DIR=$T/install
HOME=$T "$BUILD_DIR/tests/service_ssh_forward_test" "$@" || { tail -20 "$SSHD_LOG"; ls -la "$resources"; exit 1; }
