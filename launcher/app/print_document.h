// One document on its way to the printer.
#pragma once

#include <wx/string.h>

#include <string>

struct PrintDocument {
  // The local copy.
  wxString file;
  // Its own name, never empty: the print job's title, and the start of its
  // name among the kept documents.
  wxString name;
  // The user of the service whose document it is.
  std::string owner;
};
