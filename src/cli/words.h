// The first words of a command line before the parser sees them: whether
// they open the program on a data file, what `help` asks for, and a plain
// message with a likely meaning for a word or an option that is no command.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/closest_word.h"  // ClosestWord

namespace kalvo::cli {

// Whether the arguments start the interactive program: none, or only the
// name of an existing data file.
bool OpensProgram(int argc, const char* const* argv);

// The arguments after the program's name, with the command word (and the
// word after `help`) in lower case when it names a command in any case
// (`SOLVE` is `solve`), and `help` and `help COMMAND` turned into `--help`
// and `COMMAND --help`; `help help` stays `help --help`, the help of help.
std::vector<std::string> ArgumentsWithHelp(int argc, const char* const* argv);

// What is wrong with the words before the command, or with the command word
// itself, as the one line to print (without "kalvo: "); nullopt when the
// parser may go on. commandOptions gives every option name of every
// command; it is asked only for a word before the command that is not one
// of the program's own options (building every command costs more than a
// short run).
std::optional<std::string> FirstWordsProblem(const std::vector<std::string>& args,
                                             const std::function<std::vector<std::string>()>& commandOptions);

}  // namespace kalvo::cli
