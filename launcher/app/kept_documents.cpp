#include "app/kept_documents.h"

#include <wx/datetime.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <algorithm>

namespace {

const wxString kPrefix = "unprinted document ";

// $XDG_CACHE_HOME, or ~/.cache, then the launcher's own folder; empty when
// neither is known.
wxString KeptFolder() {
  wxString cache;
  if (!wxGetEnv("XDG_CACHE_HOME", &cache) || !wxIsAbsolutePath(cache)) {
    const wxString home = wxGetHomeDir();
    if (home.empty()) return {};
    cache = home + "/.cache";
  }
  return cache + "/pellucardclient";
}

}  // namespace

wxString KeepDocument(const wxString& file) {
  wxLogNull quiet;
  const wxString folder = KeptFolder();
  if (folder.empty() || wxFileName(file).GetPath() == folder) return file;
  if (!wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL)) return file;
  const wxString name = kPrefix + wxDateTime::Now().Format("%Y-%m-%d %H-%M-%S") + " " +
                        wxFileName(file).GetFullName();
  const wxString kept = folder + "/" + name;
  // Across file systems this copies, then removes the original.
  return wxRenameFile(file, kept, false) ? kept : file;
}

std::vector<wxString> KeptDocuments() {
  wxLogNull quiet;
  std::vector<wxString> documents;
  const wxString folder = KeptFolder();
  wxDir dir;
  if (folder.empty() || !wxDir::Exists(folder) || !dir.Open(folder)) return documents;
  wxString name;
  for (bool more = dir.GetFirst(&name, kPrefix + "*", wxDIR_FILES); more;
       more = dir.GetNext(&name)) {
    documents.push_back(folder + "/" + name);
  }
  // The name starts with the time it was kept.
  std::sort(documents.begin(), documents.end());
  return documents;
}
