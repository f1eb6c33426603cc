#pragma once
// Starting outside programs: always an argument list, never a shell.

#include <string>
#include <vector>

namespace kestova {

// Starts program with args (argv[0] is program itself), detached: the new
// process is not our child, so no zombie is left and no wait is needed.
// program is used as a path; it is never searched along PATH, and a name
// without "/" is taken in the current folder. workingDir, when given, becomes
// the new process's current folder. Returns 0 once the program is running,
// else the errno that stopped it (2 for a missing file, 13 for a file that is
// not executable, ...).
int StartProgram(const std::string& program, const std::vector<std::string>& args, const std::string& workingDir = {});

// A line of the settings that starts a program, split into the program and
// its arguments without any shell: blanks separate words, double quotes keep
// blanks inside a word. Empty when the line holds no word.
std::vector<std::string> SplitCommandLine(const std::string& line);
// Starts the program of a command line with its arguments; 0 or the errno.
int StartCommandLine(const std::string& line);
// Starts the program file of folder, found as FindProgramFile finds it
// (without regard to case or its ".exe" ending), with args; 0 or the errno.
int StartFolderProgram(const std::string& folder, const std::string& programFile, const std::vector<std::string>& args);

} // namespace kestova
