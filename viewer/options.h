// The viewer's command line: its ten options, the positional arguments, and
// a parser whose messages and usage text follow the usual flag conventions.
#pragma once

#include <string>
#include <vector>

struct Options {
  int compression = 7;
  int quality = 40;
  int subsample = 2;
  bool fullscreen = false;  // afterwards the window's current full-screen state
  int scroll = 100;
  std::string brand = "corvelline";
  bool debug = false;
  std::string cookie;
  bool clipboardFromServer = false;
  bool clipboardToServer = false;

  std::vector<std::string> positional;  // everything after the options

  // The first positional argument, or the default server.
  std::string serverAddress() const;
  // The second positional argument, or empty.
  std::string password() const;
  // The VNC password: the second positional argument when one is given, as
  // a person types it; else PANOVIEW_PASSWORD from the environment, where
  // the launcher puts it, away from the command line that every local user
  // can read; else empty.
  std::string vncPassword() const;
};

struct ParsedCommandLine {
  bool ok = false;
  Options options;
  // When not ok: the text for the error stream (message and usage), after
  // which the program ends with status 2.
  std::string message;
};

// args[0] is the program's path, as the usage text shows it.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);
