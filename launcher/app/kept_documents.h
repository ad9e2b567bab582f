// Documents that were downloaded but could not be printed before the
// launcher ended: kept in the user's cache folder, where the user can find
// them, until a later sign-in prints them.
#pragma once

#include <wx/string.h>

#include <vector>

// Moves `file` among the kept documents under a name that says what it is;
// the new path, or `file` itself when it cannot be moved.
wxString KeepDocument(const wxString& file);

// The kept documents, oldest first.
std::vector<wxString> KeptDocuments();
