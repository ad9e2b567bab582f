// Which proxy a WebSocket connection takes from the environment.
#include "bridge/proxy_env.h"

#include <gtest/gtest.h>

namespace {

// One no_proxy check: the list, the host and port being reached, and whether that destination must
// bypass the proxy.
struct NoProxyCase {
  const char* list;
  const char* host;
  const char* port;
  bool exempt;
};

TEST(NoProxy, MatchesNamesDomainsAddressesNetworksAndPorts) {
  // An entry covers its host and every subdomain, with or without a leading dot, but not a name
  // that merely ends in it. Matching ignores case, networks are given in CIDR form for both
  // address families, and an entry with a port exempts only that port.
  const NoProxyCase cases[] = {
      {"", "example.com", "443", false},
      {"*", "example.com", "443", true},
      {"example.com", "example.com", "443", true},
      {"example.com", "www.example.com", "443", true},
      {".example.com", "www.example.com", "443", true},
      {"example.com", "badexample.com", "443", false},
      {"EXAMPLE.com", "Example.COM", "443", true},
      {"localhost, 127.0.0.1", "127.0.0.1", "80", true},
      {"10.0.0.0/8", "10.1.2.3", "80", true},
      {"10.0.0.0/8", "11.1.2.3", "80", false},
      {"fd00::/8", "fd12::1", "443", true},
      {"::1", "::1", "443", true},
      {"example.com:8443", "example.com", "443", false},
      {"[::1]:443,example.com:8443", "example.com", "8443", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(noProxyMatches(c.list, c.host, c.port), c.exempt)
        << "no_proxy=\"" << c.list << "\" for " << c.host << ":" << c.port;
  }
}

struct EnvCase {
  const char* name;
  bool secure;
  std::vector<std::pair<const char*, const char*>> env;
  std::string proxy;  // "host:port", "" for none, "error"
  // Expected Basic authorization value, left empty when the proxy URL carries no credentials.
  std::string authorization = "";
};

TEST(ProxyFromEnvironment, PicksTheSchemesVariableUnlessNoProxyExemptsTheHost) {
  // Secure connections read only https_proxy, then HTTPS_PROXY; plain ones read only lower-case
  // http_proxy. A missing scheme is accepted, a missing port becomes 80, and a non-http scheme is
  // an error.
  const EnvCase cases[] = {
      {"https_proxy for wss", true, {{"https_proxy", "http://proxy:3128"}}, "proxy:3128"},
      {"HTTPS_PROXY without scheme", true, {{"HTTPS_PROXY", "proxy2:8080"}}, "proxy2:8080"},
      {"lower case first", true, {{"https_proxy", "a:1"}, {"HTTPS_PROXY", "b:2"}}, "a:1"},
      {"http_proxy is not for wss", true, {{"http_proxy", "p:1"}}, ""},
      {"http_proxy for ws", false, {{"http_proxy", "http://p:81/"}}, "p:81"},
      {"HTTP_PROXY is ignored", false, {{"HTTP_PROXY", "p:1"}}, ""},
      {"https_proxy is not for ws", false, {{"https_proxy", "p:1"}}, ""},
      {"default port", false, {{"http_proxy", "http://[::1]"}}, "::1:80"},
      {"no_proxy", true, {{"https_proxy", "p:1"}, {"no_proxy", "desk.example"}}, ""},
      {"NO_PROXY", true, {{"https_proxy", "p:1"}, {"NO_PROXY", ".example"}}, ""},
      {"user and password",
       true,
       {{"https_proxy", "http://user:pa%20ss@p:1"}},
       "p:1",
       "Basic dXNlcjpwYSBzcw=="},
      {"not an http proxy", true, {{"https_proxy", "socks5://p:1080"}}, "error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All six variables are cleared first so no earlier case or outer environment leaks into this
    // one.
    for (const char* v :
         {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"}) {
      unsetenv(v);
    }
    for (const auto& [name, value] : c.env) setenv(name, value, 1);

    // The result nests two layers: false outside means an error, while an empty value inside means
    // no proxy for this host.
    auto proxy = proxyFromEnvironment(c.secure, "desk.example", "443");
    if (c.proxy == "error") {
      EXPECT_FALSE(proxy);
      continue;
    }
    ASSERT_TRUE(proxy) << proxy.error().text;
    if (c.proxy.empty()) {
      EXPECT_FALSE(*proxy);
      continue;
    }
    ASSERT_TRUE(*proxy);
    EXPECT_EQ((*proxy)->host + ":" + (*proxy)->port, c.proxy);
    EXPECT_EQ((*proxy)->authorization, c.authorization);
  }
}

}  // namespace
