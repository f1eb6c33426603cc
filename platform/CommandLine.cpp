/*
 * Scans the arguments for "--help" and for the first marked argument that isSwitch does not claim,
 * then turns that verdict into printed usage and an exit code.
 */
#include "platform/CommandLine.h"

#include <ostream>

namespace kestova {

ArgumentsVerdict CheckArguments(const std::vector<std::string>& args,
                                const std::function<bool(const std::string&)>& isSwitch, std::string* mistyped,
                                const std::string& marks)
{
    ArgumentsVerdict verdict = ArgumentsVerdict::Start;
    for (const std::string& arg : args) {
        if (arg == "--help")
            return ArgumentsVerdict::Help;
        // Only the first unknown switch is recorded, since later ones see Mistyped. The loop still
        // runs to the end, so a later "--help" wins. An empty isSwitch counts every marked
        // argument as unknown.
        if (verdict == ArgumentsVerdict::Start && !arg.empty() && marks.find(arg[0]) != std::string::npos && !(isSwitch && isSwitch(arg))) {
            verdict = ArgumentsVerdict::Mistyped;
            if (mistyped)
                *mistyped = arg;
        }
    }
    return verdict;
}

int ReportArguments(ArgumentsVerdict verdict, const std::string& program, const std::string& mistyped,
                    const std::string& usage, std::ostream& out, std::ostream& err)
{
    switch (verdict) {
    case ArgumentsVerdict::Start:
        return -1;
    case ArgumentsVerdict::Help:
        out << usage;
        return 0;
    case ArgumentsVerdict::Mistyped:
        err << program << ": unknown switch " << mistyped << "\n" << usage;
        return 2;
    }
    return -1;
}

} // namespace kestova
