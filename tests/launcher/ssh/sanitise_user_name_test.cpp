/*
 * Checks SanitiseUserName byte by byte: letters, digits, hyphens and underscores stay, a dot
 * becomes _dot_, an at sign becomes _at_, and any other byte becomes one underscore. For example,
 * x/../y gives x, _, _dot_, _dot_, _, y.
 */
#include <gtest/gtest.h>

#include "ssh/sftp_thread.h"

namespace {

struct AccountCase {
  std::string id;
  std::string account;
};

class SanitiseUserNameTest : public testing::TestWithParam<AccountCase> {};

TEST_P(SanitiseUserNameTest, MapsEachByte) {
  EXPECT_EQ(SanitiseUserName(GetParam().id), GetParam().account);
}

// The é in café is two bytes, so it gives two underscores. The length 6 keeps the NUL inside the
// string rather than ending it there.
INSTANTIATE_TEST_SUITE_P(Ids, SanitiseUserNameTest,
                         testing::Values(AccountCase{"first.last", "first_dot_last"},
                                         AccountCase{"jane@example.com", "jane_at_example_dot_com"},
                                         AccountCase{"John Smith", "John_Smith"},
                                         AccountCase{"a_b", "a_b"},
                                         AccountCase{"AZaz09-", "AZaz09-"},
                                         AccountCase{"x/../y", "x__dot__dot__y"},
                                         AccountCase{"caf\xc3\xa9", "caf__"},
                                         AccountCase{std::string("a\0b\x7f\x80\xff", 6), "a_b___"},
                                         AccountCase{"", ""}));

}  // namespace
