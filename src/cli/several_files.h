// A command over one or more data files (check, solve).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace kalvo::cli {

// Carries out the command on one data file (path as found; "-" for standard
// input), its results added to io.out; returns its status or throws
// CommandFailure.
using FileRun = std::function<int(CommandIo& io, const std::string& path)>;

// How the results of several files are put together: text headed by each
// file's name ("==> LOOP.NET <=="), or JSON as one object a line (JSON
// Lines) with the file's name as its first member "file".
enum class Joining { kText, kJsonLines };

// Runs the command for each data file and delivers the results once, to
// output (empty: standard output). One file gives exactly what the command
// gives on its own, and its failure ends the command; one that fails with
// no results delivers nothing (an output file stays as it was). With several, a file
// that fails is reported and the next one goes on; the status is the worst
// of them; when none gives results, nothing is delivered (an output file
// stays as it was). Standard input may be named once.
int RunEachFile(CommandIo& io, const std::vector<std::string>& nets, Joining joining, const std::string& output,
                const FileRun& run);

}  // namespace kalvo::cli
