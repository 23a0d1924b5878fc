#pragma once

#include <string>
#include <vector>

namespace e2e {

// Runs a program with the given arguments (argv[0] is the program's path) without a shell,
// its standard output going to `stdoutPath` (or inherited when empty) and its standard error
// to `stderrPath` (or inherited). Returns the exit status, or -1 when it could not run or
// ended by a signal.
int RunProgram(const std::vector<std::string>& argv, const std::string& stdoutPath = "",
               const std::string& stderrPath = "");

}  // namespace e2e
