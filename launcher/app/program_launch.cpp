#include "app/program_launch.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

namespace {

// Checked here because a start that fails after the fork shows up only as
// an ordinary end, and an unusable working directory not at all: the
// program would run in the launcher's own.
bool CanStart(const ProgramStart& start) {
  const std::string& program = start.arguments.front();
  if (program.find('/') != std::string::npos &&
      !wxFileName::IsFileExecutable(wxString::FromUTF8(program))) {
    return false;
  }
  return start.workingDirectory.empty() || wxDirExists(wxString::FromUTF8(start.workingDirectory));
}

}  // namespace

long StartProgram(const ProgramStart& start, wxProcess* watcher) {
  if (!CanStart(start)) return 0;
  wxExecuteEnv environment;
  wxGetEnvMap(&environment.env);
  for (const std::string& name : start.removedVariables) {
    environment.env.erase(wxString::FromUTF8(name));
  }
  for (const auto& [name, value] : start.environment) {
    environment.env[wxString::FromUTF8(name)] = wxString::FromUTF8(value);
  }
  environment.cwd =
      start.workingDirectory.empty() ? wxGetCwd() : wxString::FromUTF8(start.workingDirectory);
  std::vector<const char*> argv;
  for (const std::string& argument : start.arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  const long pid = wxExecute(argv.data(), wxEXEC_ASYNC | start.flags, watcher, &environment);
  return pid > 0 ? pid : 0;
}
