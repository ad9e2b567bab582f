// The installation's files as the build lays them out for the build tree.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/bitmap.h>
#include <wx/icon.h>

#include "platform/resources.h"

namespace {

// With BUILD_DIR unset, the result is just the suffix beginning with a slash.
std::string BuildResources() {
  const char* build = std::getenv("BUILD_DIR");
  return std::string(build ? build : "") + "/share/pellucardclient";
}

TEST(Installation, PicturesLoadFromTheResourcesDirectory) {
  // An empty name yields the directory itself.
  EXPECT_EQ(ResourcePath("").utf8_string(), BuildResources());

  wxBitmap background;
  ASSERT_TRUE(
      background.LoadFile(ResourcePath("/PellucardBackgroundImage.bmp"), wxBITMAP_TYPE_ANY));
  EXPECT_EQ(background.GetSize(), wxSize(500, 400));

  // Passing -1 for both sizes leaves the choice of image to the loader; the 48 by 48 one is
  // expected.
  const wxIcon icon(ResourcePath("/corvelline48.ico"), wxBITMAP_TYPE_ICO, -1, -1);
  ASSERT_TRUE(icon.IsOk());
  EXPECT_EQ(icon.GetSize(), wxSize(48, 48));
}

TEST(Installation, KeyFilesDefaultToTheResourcesDirectory) {
  // Each macro is a string; a non-empty one means the build configured its own path, so the
  // defaults do not apply.
  if (*PELLUCARD_KNOWN_HOSTS || *PELLUCARD_FORWARD_KEY || *PELLUCARD_REQUEST_KEY) {
    GTEST_SKIP() << "this build names its own key files";
  }
  EXPECT_EQ(KnownHostsPath(), BuildResources() + "/known_hosts");
  EXPECT_EQ(ForwardKeyPath(), BuildResources() + "/forward_key");
  EXPECT_EQ(RequestKeyPath(), BuildResources() + "/request_key");
}

TEST(Installation, PrefixFromTheEnvironmentWins) {
  ASSERT_EQ(setenv("PELLUCARD_PREFIX", "/opt/pellucard", 1), 0);
  // The prefix is read when resources are configured, so the call must follow the change to the
  // environment.
  ConfigureResources();
  EXPECT_EQ(ResourcePath("/corvelline48.ico"),
            "/opt/pellucard/share/pellucardclient/corvelline48.ico");
  unsetenv("PELLUCARD_PREFIX");
  // Unsetting and reconfiguring restores the build-tree paths for later tests in the same program.
  ConfigureResources();
  EXPECT_EQ(ResourcePath("").utf8_string(), BuildResources());
}

}  // namespace
