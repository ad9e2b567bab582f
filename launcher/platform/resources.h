// Where the launcher finds the files of its installation.
//
// They live in the toolkit's resources directory, <prefix>/share/pellucardclient.
// The prefix is PELLUCARD_PREFIX from the environment when set, otherwise
// the folder above the one that holds the program: /usr for
// /usr/bin/pellucardclient, and the build folder for
// <build>/launcher/pellucardclient, beside which the build puts
// share/pellucardclient with the pictures.
#pragma once

#include <wx/string.h>

#include <string>

// Names the application and sets the toolkit's install prefix as described
// above. Runs once at start-up, before anything asks for a path.
void ConfigureResources();

// The resources directory followed by `suffix` (which starts with "/").
wxString ResourcePath(const wxString& suffix);

// The files of the tunnel account and its servers: each the build setting
// PELLUCARD_KNOWN_HOSTS, PELLUCARD_FORWARD_KEY or PELLUCARD_REQUEST_KEY when
// not empty, else known_hosts, forward_key or request_key in the resources
// directory.
std::string KnownHostsPath();
std::string ForwardKeyPath();
std::string RequestKeyPath();
