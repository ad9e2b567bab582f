/*
 * Checks SplitHostAndPort against a table of HostCase settings, where each setting's host and port
 * must come out as listed; brackets around an IPv6 address are dropped, and a bare "::1" stays
 * whole.
 */
#include "ssh/ssh_target.h"

#include <gtest/gtest.h>

namespace {

struct HostCase {
  std::string setting;
  std::string host;
  // Expected port, which is 0 when the setting names none or names one that is rejected, such as
  // 65536 or "22x".
  unsigned port;
};

class SplitHostAndPortTest : public testing::TestWithParam<HostCase> {};

TEST_P(SplitHostAndPortTest, Splits) {
  HostAndPort target = SplitHostAndPort(GetParam().setting);
  EXPECT_EQ(target.host, GetParam().host);
  EXPECT_EQ(target.port, GetParam().port);
}

// Port 0 leaves libssh's default in place.
INSTANTIATE_TEST_SUITE_P(Settings, SplitHostAndPortTest,
                         testing::Values(HostCase{"print.example", "print.example", 0},
                                         HostCase{"127.0.0.1:2222", "127.0.0.1", 2222},
                                         HostCase{"localhost:65535", "localhost", 65535},
                                         HostCase{"localhost:65536", "localhost", 0},
                                         HostCase{"localhost:22x", "localhost", 0},
                                         HostCase{"[::1]:2200", "::1", 2200},
                                         HostCase{"[::1]", "::1", 0}, HostCase{"::1", "::1", 0}));

}  // namespace
