// Runs a program as a real process for tests: with pipes on its standard streams, or on a new
// pseudo-terminal as an interactive user would.
#pragma once

#include <sys/types.h>
#include <chrono>

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct ProcessResult {
  std::string out;
  std::string err;
  int exitCode = -1;
  bool timedOut = false;  // killed for running past its deadline
};

// How long a program under test may run: well past any conversion the tests make, and short
// enough that a tool stuck waiting fails its test in seconds.
constexpr std::chrono::seconds kProcessTimeout{60};

// Runs exe (a path; no PATH search, no shell) with args as argv[1...], in workDir when given.
// Standard input holds input and then ends; stdout and stderr are captured separately. true when
// the program ran and exited normally; false when it could not be started or a signal ended it
// (exitCode is -1 then), and when it was still running at the timeout: it is killed then, and
// timedOut is set.
bool runProcess(const std::string& exe, const std::vector<std::string>& args,
                std::string_view input, ProcessResult& result, const std::string& workDir = "",
                std::chrono::milliseconds timeout = kProcessTimeout);

// Runs exe on a new pseudo-terminal (stdin, stdout and stderr all on it) and types keys there
// once the program has shown something or has been silent for a moment. result.out holds all
// the terminal showed; the terminal neither echoes the keys nor turns "\n" into "\r\n", so out
// holds exactly the bytes the program wrote. result.err stays empty. false as for runProcess,
// and also when the program is still running after 10 seconds (it is killed then).
bool runInTerminal(const std::string& exe, const std::vector<std::string>& args,
                   std::string_view keys, ProcessResult& result, const std::string& workDir = "");

// Starts exe as runProcess does, with standard input, output and error on /dev/null (or output
// and error both appended to outputFile, when given, which the test reads while the program
// runs), and returns at once so that the test can act on the running program; -1 when it could
// not be started.
pid_t startProcess(const std::string& exe, const std::vector<std::string>& args,
                   const std::string& workDir = "", const std::string& outputFile = "");

// Waits for a program startProcess started, with status as waitpid gives it; past the timeout
// the program is killed and false returned.
bool waitProcess(pid_t pid, int& status, std::chrono::milliseconds timeout = kProcessTimeout);

}  // namespace testsupport
