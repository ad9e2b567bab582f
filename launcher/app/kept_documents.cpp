#include "app/kept_documents.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <algorithm>
#include <tuple>

#include "app/host_text.h"
#include "service/sha256_hex.h"

namespace {

// Room for " (999)" and more within a file name's 255 bytes.
constexpr size_t kNameBytes = 200;
// Longer user IDs end in their digest instead.
constexpr size_t kOwnerBytes = 180;
constexpr int kNameTries = 999;

// $XDG_CACHE_HOME, or ~/.cache, then the launcher's own folder; empty when
// neither is known.
wxString CacheFolder() {
  wxString cache;
  if (!wxGetEnv("XDG_CACHE_HOME", &cache) || !wxIsAbsolutePath(cache)) {
    const wxString home = wxGetHomeDir();
    if (home.empty()) return {};
    cache = home + "/.cache";
  }
  return cache + "/pellucardclient";
}

// One folder name for each user ID, and another for each other ID: letters,
// digits and "-" stay, every other byte becomes "_" and its two hex digits,
// so that no ID can name "..", a path or another user's folder.
wxString OwnerFolderName(const std::string& owner) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string name = "user-";
  for (const unsigned char byte : owner) {
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || byte == '-') {
      name += static_cast<char>(byte);
    } else {
      name += {'_', kDigits[byte >> 4], kDigits[byte & 0xf]};
    }
  }
  if (name.size() > kOwnerBytes) name = name.substr(0, kOwnerBytes / 2) + "-" + Sha256Hex(owner);
  return wxString::FromAscii(name.c_str());
}

wxString KeptFolder(const std::string& owner) {
  const wxString cache = CacheFolder();
  return cache.empty() ? cache : cache + "/" + OwnerFolderName(owner);
}

// The document's name as the start of a file name: one line, no "/", not
// hidden, of bounded length; empty only for an empty name.
wxString FileNameStart(const wxString& name) {
  wxString start = OneLine(name);
  start.Replace("/", "_");
  for (wxUniCharRef c : start) {
    if (c != '.') break;
    c = '_';
  }
  return Shortened(start, kNameBytes);
}

wxString NameTry(const wxString& start, int attempt) {
  return attempt == 1 ? start : wxString::Format("%s (%d)", start, attempt);
}

// A copy of `file` in `folder`, under a hidden name that no kept document
// has; empty when it cannot be made, with nothing left behind.
wxString CopyInto(const wxString& folder, const wxString& file) {
  std::string copy = (folder + "/.keeping-XXXXXX").fn_str().data();
  const int out = mkostemp(copy.data(), O_CLOEXEC);
  if (out < 0) return {};
  const int in = open(file.fn_str(), O_RDONLY | O_CLOEXEC);
  bool copied = in >= 0;
  char buffer[65536];
  while (copied) {
    const ssize_t count = read(in, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      copied = count == 0;
      break;
    }
    for (ssize_t done = 0; copied && done < count;) {
      const ssize_t written = write(out, buffer + done, count - done);
      if (written < 0 && errno == EINTR) continue;
      copied = written > 0;
      done += written;
    }
  }
  if (in >= 0) close(in);
  copied = close(out) == 0 && copied;
  if (!copied) unlink(copy.c_str());
  return copied ? wxString(copy.c_str(), *wxConvFileName) : wxString();
}

// Gives `source` the first free name of the document in `folder`: a new
// link to it, so that no document there is replaced. Empty when none can
// be made; `error` then says why.
wxString LinkUnderFreeName(const wxString& source, const wxString& folder, const wxString& start,
                           int& error) {
  error = EEXIST;
  for (int attempt = 1; attempt <= kNameTries && error == EEXIST; ++attempt) {
    const wxString kept = folder + "/" + NameTry(start, attempt);
    const auto from = source.fn_str();
    const auto to = kept.fn_str();
    error = link(from, to) == 0 ? 0 : errno;
    if (error == 0) return kept;
  }
  return {};
}

}  // namespace

wxString KeepDocument(const PrintDocument& document) {
  wxLogNull quiet;
  const wxString folder = KeptFolder(document.owner);
  if (folder.empty() || wxFileName(document.file).GetPath() == folder) return document.file;
  if (!wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL)) return document.file;
  const wxString start = FileNameStart(document.name);
  if (start.empty()) return document.file;
  int error = 0;
  wxString kept = LinkUnderFreeName(document.file, folder, start, error);
  if (kept.empty() && (error == EXDEV || error == EPERM)) {
    // Another file system, or one without links: a copy is made there first.
    const wxString copy = CopyInto(folder, document.file);
    if (copy.empty()) return document.file;
    kept = LinkUnderFreeName(copy, folder, start, error);
    unlink(copy.fn_str());
  }
  if (kept.empty()) return document.file;
  unlink(document.file.fn_str());
  return kept;
}

std::vector<PrintDocument> KeptDocuments(const std::string& owner) {
  wxLogNull quiet;
  const wxString folder = KeptFolder(owner);
  wxDir dir;
  if (folder.empty() || !wxDir::Exists(folder) || !dir.Open(folder)) return {};
  std::vector<std::tuple<time_t, wxString>> found;
  wxString name;
  // Without wxDIR_HIDDEN: hidden files are copies in the making.
  for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES); more;
       more = dir.GetNext(&name)) {
    struct stat about;
    const wxString path = folder + "/" + name;
    if (stat(path.fn_str(), &about) == 0 && S_ISREG(about.st_mode)) {
      found.emplace_back(about.st_mtime, name);
    }
  }
  std::sort(found.begin(), found.end());
  std::vector<PrintDocument> documents;
  for (const auto& [time, kept] : found) documents.push_back({folder + "/" + kept, kept, owner});
  return documents;
}
