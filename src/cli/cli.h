// The command line of the program: check, solve and report a network from a
// shell or a script. Knows no terminal.
#pragma once

#include <iosfwd>
#include <string_view>

namespace kalvo::cli {

// "kalvo X.Y.Z".
std::string_view VersionText();

// Whether a word names a subcommand ("check", "solve", ...; not "help",
// which is turned into --help before parsing), in any case ("SOLVE").
bool IsCommandName(std::string_view word);

// Parses the arguments and carries out the command; returns the exit status.
// Standard output is written only when the command ends with status 0 or 1,
// or, over several data files, with the results of those that could be read.
int RunCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace kalvo::cli
