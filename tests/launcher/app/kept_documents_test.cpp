// Where documents that could not be printed are kept, and under which
// names: in a folder of the user's cache per user of the service.
#include "app/kept_documents.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "app/host_text.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a new folder under /tmp that holds the downloads and, through XDG_CACHE_HOME, the
// cache where kept documents land. TearDown removes it all.
class KeptDocumentsTest : public testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/kept-documents-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    root = folder;
    fs::create_directories(root / "downloads");
    // Overwrites XDG_CACHE_HOME for the whole process, so that every test expects its documents
    // under root/cache/pellucardclient.
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root); }

  // A downloaded document that holds `bytes`.
  wxString Downloaded(const std::string& bytes) {
    // The counter numbers downloads from 1, so that two downloads in one test never share a file.
    const fs::path file = root / "downloads" / std::to_string(++downloads);
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
  }

  fs::path Keep(const wxString& name, const std::string& owner = "jane.doe") {
    // The returned path's parent is the owner's folder, and its grandparent is the launcher's
    // cache folder.
    return KeepDocument({Downloaded("%PDF-1.4"), name, owner}).utf8_string();
  }

  fs::path root;
  int downloads = 0;
};

TEST_F(KeptDocumentsTest, KeptNameStartsWithTheDocumentsNameMadeSafe) {
  // Slashes and leading dots become '_', a newline and a tab become spaces, UTF-8 letters stay,
  // and 300 characters are cut to 100.
  const std::pair<wxString, wxString> cases[] = {
      {"Quarterly report.txt", "Quarterly report.txt"},
      {"../../etc/passwd", "___.._etc_passwd"},
      {".profile", "_profile"},
      {"two\nlines\t.pdf", "two lines .pdf"},
      {wxString::FromUTF8("r\xC3\xA9sum\xC3\xA9.pdf"),
       wxString::FromUTF8("r\xC3\xA9sum\xC3\xA9.pdf")},
      {wxString(wxUniChar(0xE9), 300), wxString(wxUniChar(0xE9), 100)},
  };
  for (const auto& [name, kept] : cases) {
    SCOPED_TRACE(name.utf8_string());
    const fs::path path = Keep(name);
    EXPECT_EQ(path.filename().string(), kept.utf8_string());
    EXPECT_EQ(path.parent_path().parent_path(), root / "cache" / "pellucardclient");
    EXPECT_TRUE(fs::exists(path));
  }
  // KeepDocument moves each download away, so the downloads folder ends empty.
  EXPECT_TRUE(fs::is_empty(root / "downloads"));
}

TEST_F(KeptDocumentsTest, SameNameTwiceKeepsBoth) {
  const fs::path first = Keep("Invoice.pdf");
  const fs::path second = Keep("Invoice.pdf");
  EXPECT_EQ(first.filename(), "Invoice.pdf");
  // The repeated name gets " (2)" after the whole name, extension included, and the owner sees
  // both documents.
  EXPECT_EQ(second.filename(), "Invoice.pdf (2)");
  EXPECT_EQ(KeptDocuments("jane.doe").size(), 2u);
}

// From a download folder on another file system (tmpfs /dev/shm here) the
// document is copied, whole, and nothing stays behind.
TEST_F(KeptDocumentsTest, DocumentFromAnotherFileSystemArrivesWhole) {
  char folder[] = "/dev/shm/kept-documents-XXXXXX";
  if (!mkdtemp(folder)) GTEST_SKIP() << "no /dev/shm";
  const fs::path elsewhere = folder;
  struct stat there, here;
  // Skips unless /dev/shm and /tmp are on different devices, so that the copy across file systems
  // is what runs.
  if (stat(folder, &there) != 0 || stat(root.c_str(), &here) != 0 || there.st_dev == here.st_dev) {
    fs::remove_all(elsewhere);
    GTEST_SKIP() << "/dev/shm is on the file system of /tmp";
  }
  std::string bytes(200000, '\0');
  // Varied bytes, zeros included, so that a short or reordered copy fails the comparison below.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
  const fs::path download = elsewhere / "download";
  std::ofstream(download, std::ios::binary) << bytes;
  const fs::path kept = KeepDocument({download.string(), "Invoice.pdf", "jane.doe"}).utf8_string();
  // Checked before remove_all, which would otherwise hide whether KeepDocument took the download
  // away.
  const bool gone = !fs::exists(download);
  fs::remove_all(elsewhere);
  EXPECT_TRUE(gone);
  ASSERT_EQ(kept.filename(), "Invoice.pdf");
  std::ifstream in(kept, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == bytes);
  // The owner's folder holds only the kept file, with no partial or temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(kept.parent_path()), fs::directory_iterator()), 1);
}

// Every user ID gets a folder of its own directly in the launcher's cache
// folder, whatever it holds, and finds only its own documents there.
TEST_F(KeptDocumentsTest, EachUserFindsOnlyTheirOwn) {
  // IDs that must still map to distinct folders: "jane.doe" beside "jane_2Edoe", IDs shaped like
  // paths, an empty ID, ".", and two 300-character IDs that differ only in their last character.
  const std::string owners[] = {
      "jane.doe", "jane_2Edoe", "../jane.doe",         "a/b",
      "",         ".",          std::string(300, 'x'), std::string(300, 'x') + "y"};
  std::set<fs::path> folders;
  for (const std::string& owner : owners) {
    const fs::path kept = Keep("x.pdf", owner);
    EXPECT_EQ(kept.parent_path().parent_path(), root / "cache" / "pellucardclient") << owner;
    // 255 bytes is the usual limit on one file name on Linux file systems.
    EXPECT_LE(kept.parent_path().filename().string().size(), 255u);
    folders.insert(kept.parent_path());
  }
  // If any two owners shared a folder, the set would hold fewer entries than there are owners.
  EXPECT_EQ(folders.size(), std::size(owners));
  for (const std::string& owner : owners) {
    const std::vector<PrintDocument> kept = KeptDocuments(owner);
    ASSERT_EQ(kept.size(), 1u) << owner;
    EXPECT_EQ(kept[0].owner, owner);
  }
  // An owner with no folder gets an empty list rather than a failure.
  EXPECT_TRUE(KeptDocuments("john.roe").empty());
}

TEST(HostText, IsOneLineOfValidText) {
  // Line breaks and tabs become spaces, ESC and DEL are dropped, leading and trailing blanks are
  // trimmed, invalid UTF-8 becomes U+FFFD, the right-to-left override is removed, and the line
  // separator becomes a space.
  const std::pair<std::string, wxString> cases[] = {
      {"The document a.pdf\nYour printing account is locked.",
       "The document a.pdf Your printing account is locked."},
      {"  \r\n tabs\tand\x1b[31m escapes\x7f ", "tabs and [31m escapes"},
      {"caf\xE9.pdf", wxString::FromUTF8("caf\xEF\xBF\xBD.pdf")},
      {"\xE2\x80\xAE"
       "fdp.exe",
       "fdp.exe"},
      {"line\xE2\x80\xA8separator", "line separator"},
  };
  for (const auto& [bytes, line] : cases) EXPECT_EQ(HostText(bytes), line) << bytes;
}

}  // namespace
