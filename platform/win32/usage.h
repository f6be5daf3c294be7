// What the process answers on its own command line before the program starts.
#pragma once

namespace kit {

// `--help` prints the usage and `--version` the version, to standard output; both end the process
// with status 0 (true, *exitCode set). Other arguments are the program's, which ignores them; the
// first one that looks like an option ("-...") is named on standard error as unknown.
bool answerCommandLine(int argc, char** argv, int* exitCode);

}  // namespace kit
