// Texts that the printing host chooses, document names above all, made fit
// for one line of the window: a name could otherwise break a message box
// into lines of the host's own wording, or hide what follows it.
#pragma once

#include <wx/string.h>

#include <string>

// `bytes` as UTF-8, each invalid byte shown as U+FFFD, as OneLine makes it.
wxString HostText(const std::string& bytes);

// `text` without control characters, line breaks and direction overrides:
// each run of them and of spaces becomes one space, none at either end.
wxString OneLine(const wxString& text);

// The longest start of `text` that takes at most `bytes` bytes as UTF-8.
wxString Shortened(const wxString& text, size_t bytes);
