// Starts one outside program as its ProgramStart says.
#pragma once

#include <wx/process.h>

#include "app/program_start.h"

// Starts the program asynchronously; `watcher` (may be null) then hears of
// its end. Returns the process id, or 0 when the program cannot be started:
// its file is not an executable one, its working directory does not exist,
// or the system refuses the start. A watcher is not told of a failed start.
long StartProgram(const ProgramStart& start, wxProcess* watcher = nullptr);
