#pragma once
// The switch check both programs make before they touch anything: an
// argument that begins with "-" is a switch, never a folder name, so a
// mistyped one must not become a data folder or start a daemon.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace kestova {

enum class ArgumentsVerdict {
    Start,     // no unknown switch: the program runs
    Help,      // "--help": the usage text, exit 0
    Mistyped,  // another unknown switch: the usage text, exit 2
};

// isSwitch tells the program's own switches, the arguments that begin with
// one of marks; "--help" wins over a mistyped switch given with it.
// mistyped receives the first unknown one.
ArgumentsVerdict CheckArguments(const std::vector<std::string>& args,
                                const std::function<bool(const std::string&)>& isSwitch,
                                std::string* mistyped = nullptr, const std::string& marks = "-");

// Prints usage (to out for Help, with the offending switch to err for
// Mistyped) and returns the exit code; -1 for Start, where nothing is printed.
int ReportArguments(ArgumentsVerdict verdict, const std::string& program, const std::string& mistyped,
                    const std::string& usage, std::ostream& out, std::ostream& err);

} // namespace kestova
