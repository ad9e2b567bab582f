/*
 * Tests how the machine identifier is read from a list of candidate files and how that list is
 * chosen. SetUp makes a scratch folder named after the process id and TearDown removes it; File
 * writes each case's files there. ReadMachineId is called either with an explicit list or, through
 * MachineIdFiles, with the list that an environment variable gives.
 */
#include "platform/machine_id.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class MachineIdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test programs that run at the same time out of each other's
    // folders.
    dir = fs::temp_directory_path() / ("machine_id_test." + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Writes `content` to a file named `name` in the scratch folder; a null
  // content leaves the file missing.
  std::string File(const std::string& name, const char* content) {
    const fs::path path = dir / name;
    // The temporary stream is flushed and closed at the end of this full expression, so the file
    // is complete before its path is returned.
    if (content) std::ofstream(path) << content;
    return path.string();
  }

  fs::path dir;
};

struct Case {
  const char* title;
  const char* first;   // null: missing
  const char* second;  // null: missing
  const char* expected;
};

TEST_F(MachineIdTest, TakesTheFirstLineOfTheFirstFileThatHasOne) {
  const Case cases[] = {
      {"first file wins", "0123abcd\n", "ffff\n", "0123abcd"},
      {"no line end", "0123abcd", nullptr, "0123abcd"},
      {"only the first line", "0123abcd\nsecond\n", nullptr, "0123abcd"},
      {"first missing", nullptr, "feedbeef\n", "feedbeef"},
      {"first empty", "", "feedbeef\n", "feedbeef"},
      {"first has an empty line", "\nlater\n", "feedbeef\n", "feedbeef"},
      {"neither readable", nullptr, nullptr, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Each case gets its own pair of names (a0/b0, a1/b1, …), so a file written for an earlier
    // case can never stand in for one that this case leaves missing.
    const std::string tag = std::to_string(n++);
    const std::vector<std::string> files = {File("a" + tag, c.first), File("b" + tag, c.second)};
    EXPECT_EQ(ReadMachineId(files), c.expected);
  }
}

TEST_F(MachineIdTest, EnvironmentReplacesTheFileList) {
  ASSERT_EQ(unsetenv("PELLUCARD_MACHINE_ID_FILES"), 0);
  EXPECT_EQ(MachineIdFiles(),
            (std::vector<std::string>{"/etc/machine-id", "/var/lib/dbus/machine-id"}));

  const std::string id = File("id", "c0ffee\n");
  const std::string missing = File("missing", nullptr);
  // The variable is a colon-separated list taken in order: the missing file is skipped and the id
  // comes from the second entry.
  ASSERT_EQ(setenv("PELLUCARD_MACHINE_ID_FILES", (missing + ":" + id).c_str(), 1), 0);
  EXPECT_EQ(MachineIdFiles(), (std::vector<std::string>{missing, id}));
  EXPECT_EQ(ReadMachineId(), "c0ffee");

  // An empty value does not bring back the default files; the result is an empty id.
  ASSERT_EQ(setenv("PELLUCARD_MACHINE_ID_FILES", "", 1), 0);
  EXPECT_EQ(ReadMachineId(), "");
  // Unset again, so that later tests see the default list.
  unsetenv("PELLUCARD_MACHINE_ID_FILES");
}

}  // namespace
