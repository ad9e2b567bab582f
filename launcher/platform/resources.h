// Where the launcher finds the files of its installation.
//
// Its programs and scripts live in the installation folder, the folder that
// holds the launcher's own program file, whatever folder it was started
// from: a program that ran what it found in its working folder would run
// whatever another user left in a folder that all may write to.
//
// Its pictures and key files live in the toolkit's resources directory,
// <prefix>/share/pellucardclient. The prefix is PELLUCARD_PREFIX from the
// environment when set. Otherwise it comes from the installation folder:
// installed, that is <prefix>/lib/pellucard (PELLUCARD_INSTALLATION_DIR);
// in the build tree, <build>/launcher or <build>/tests, one folder below
// the prefix, where the build puts share/pellucardclient with the pictures.
#pragma once

#include <wx/string.h>

#include <string>

// Names the application and sets the toolkit's install prefix as described
// above. Runs once at start-up, before anything asks for a path.
void ConfigureResources();

// The folder of the running program file, with every link resolved.
std::string InstallationFolder();

// The resources directory followed by `suffix` (which starts with "/").
wxString ResourcePath(const wxString& suffix);

// The files of the tunnel account and its servers: each the build setting
// PELLUCARD_KNOWN_HOSTS, PELLUCARD_FORWARD_KEY or PELLUCARD_REQUEST_KEY when
// not empty, else known_hosts, forward_key or request_key in the resources
// directory.
std::string KnownHostsPath();
std::string ForwardKeyPath();
std::string RequestKeyPath();
