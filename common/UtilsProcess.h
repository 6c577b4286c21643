// Starting outside programs, and whether the program runs under Wine.
#ifndef UTILS_PROCESS_H
#define UTILS_PROCESS_H

#include <string>
#include <vector>

namespace Utils
{

// Starts the program at the path as given (no PATH search, no shell), each
// argument reaching it as one item of its argument vector, so blanks and
// quotes inside an argument are harmless. The child shares the console;
// standard output, standard error and the log are flushed first. A Windows
// executable (a file that starts with "MZ") is started as "wine PROGRAM
// ARGS..." when a wine program is on the PATH; otherwise it is started
// directly. With wait: the program's exit status, or -1 when it was ended
// by a signal. Without wait: 0 as soon as it has started. -1 when it cannot
// be started. Prints nothing.
int RunProgram(const std::string &program, const std::vector<std::string> &args, bool wait = true);
// Runs the program with the arguments through the shell, every one of them
// quoted so that it stays one word. The exit status, or -1 when the shell
// cannot run it or it was ended by a signal.
int RunCmd(const std::string &program, const std::vector<std::string> &args);

// Whether this program runs under the Wine compatibility layer; the lookups
// behind it are made once per run.
bool IsWine();

} // namespace Utils

#endif
