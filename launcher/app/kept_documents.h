// Documents that were downloaded but could not be printed: kept in the
// user's cache folder, in a folder of their own for each user of the
// service, where the user can find them, until a later sign-in of that user
// prints them.
#pragma once

#include <wx/string.h>

#include <vector>

#include "app/print_document.h"

// Moves the document among its owner's kept documents, under a name that
// starts with its own; the new path, or its path as it was when it cannot
// be moved. A document kept already stays where it is.
wxString KeepDocument(const PrintDocument& document);

// The kept documents of the user of the service `owner`, oldest first, each
// named as it is kept.
std::vector<PrintDocument> KeptDocuments(const std::string& owner);
