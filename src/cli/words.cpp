#include "cli/words.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "cli/cli.h"
#include "cli/commands.h"
#include "engine/network_run.h"
#include "core/text.h"
#include "exchange/inp_reader.h"
#include "exchange/network_json.h"
#include "core/closest_word.h"

namespace kalvo::cli {

namespace {

// The options of the program itself, which stand before a command.
constexpr std::string_view kHelpOrVersion[] = {"-h", "--help", "-V", "--version"};
constexpr std::string_view kVerbosity[] = {"-q", "--quiet", "-v", "--verbose"};

bool OneOf(std::string_view word, std::span<const std::string_view> set) {
  return std::find(set.begin(), set.end(), word) != set.end();
}

// A lone "-" stands for standard input, so it counts as a word and not as an option.
bool IsOption(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

std::vector<std::string> CommandWords() {
  std::vector<std::string> words;
  for (const CommandDef& c : Commands()) words.emplace_back(c.name);
  // Added by hand because ArgumentsWithHelp handles this word; "hlep" can then be matched to it.
  words.emplace_back("help");
  return words;
}

bool NamesDataFile(const std::string& word) {
  // With the error code, a path that cannot be examined counts as no data file instead of
  // throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(ResolveNetPath(word), ec);
}

// forHelp: the word was asked for help on (kalvo help WORD, kalvo WORD --help).
// What a file the screens cannot open is (a JSON network, an INP file), told
// by its first bytes as the commands tell it; empty for a data file.
std::string_view CommandsOnlyFormat(const std::string& word) {
  std::ifstream in(ResolveNetPath(word), std::ios::binary);
  std::string head(64 * 1024, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  // An INP file's first line is a section heading in brackets.
  if (LooksLikeInp(head)) return "an EPANET input file";
  if (LooksLikeJson(head)) return "a JSON network";
  return {};
}

std::string NotACommand(const std::string& word, bool forHelp) {
  const std::vector<std::string> words = CommandWords();
  // Command words are taken in any case, so a near miss is too ("SLOVE").
  const std::string meant = ClosestWord(Lower(word), words);
  if (!meant.empty()) return "'" + word + "' is not a command; did you mean '" + meant + "'?";
  if (NamesDataFile(word)) {
    if (const std::string_view format = CommandsOnlyFormat(word); !format.empty()) {
      return "'" + word + "' is " + std::string(format) + ", which the screens do not open; give it after a command (kalvo solve " +
             word + ")";
    }
    return "'" + word + "' is a data file, not a command: give it alone to open it, or after a command (kalvo solve " +
           word + ")";
  }
  if (forHelp) {
    std::string list;
    for (std::size_t i = 0; i < words.size(); ++i) list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    return "'" + word + "' is not a command; there is help on " + list;
  }
  return "'" + word + "' is not a command or a data file; see 'kalvo --help'";
}

}  // namespace

bool OpensProgram(int argc, const char* const* argv) {
  if (argc == 1) return true;
  if (argc != 2) return false;
  const std::string word = argv[1];
  return !word.empty() && !IsOption(word) && word != "help" && !IsCommandName(word) && NamesDataFile(word) &&
         CommandsOnlyFormat(word).empty();
}

std::vector<std::string> ArgumentsWithHelp(int argc, const char* const* argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // A command word is one whatever its case, as the screens take keys.
  auto commandCase = [](std::string& w) {
    if (IsCommandName(w) || Lower(w) == "help") w = Lower(w);
  };
  // help stands first, or after the program's own flags.
  auto word = std::find_if(args.begin(), args.end(), [](const std::string& a) { return !IsOption(a); });
  if (word == args.end()) return args;
  commandCase(*word);
  if (*word != "help") return args;
  if (word + 1 != args.end() && !IsOption(word[1])) commandCase(word[1]);
  const auto at = word - args.begin();
  args.erase(word);
  // "help solve" is "solve --help"; "help" alone the program's help.
  const auto command = args.begin() + at;
  args.insert(command == args.end() ? command : command + 1, "--help");
  return args;
}

std::optional<std::string> FirstWordsProblem(const std::vector<std::string>& args,
                                             const std::function<std::vector<std::string>()>& everyCommandOption) {
  const auto word = std::find_if(args.begin(), args.end(), [](const std::string& a) { return !IsOption(a); });
  bool helpOrVersion = false;
  for (auto a = args.begin(); a != word; ++a) {
    const std::string name = a->substr(0, a->find('='));
    if (OneOf(name, kHelpOrVersion)) {
      helpOrVersion = true;
      continue;
    }
    if (OneOf(name, kVerbosity)) continue;
    const std::vector<std::string> commandOptions = everyCommandOption();
    if (std::find(commandOptions.begin(), commandOptions.end(), name) != commandOptions.end()) {
      const bool commandFollows =
          std::any_of(word, args.end(), [](const std::string& w) { return IsCommandName(w); });
      return name + (commandFollows ? " goes after the command's name" : " needs a command");
    }
    std::vector<std::string> known(commandOptions);
    for (std::string_view o : kHelpOrVersion) known.emplace_back(o);
    for (std::string_view o : kVerbosity) known.emplace_back(o);
    const std::string meant = ClosestWord(name, known);
    return name + " is not an option" + (meant.empty() ? "; see 'kalvo --help'" : "; did you mean " + meant + "?");
  }
  if (word == args.end()) {
    // Only the program's flags: --quiet or --verbose alone says nothing.
    if (helpOrVersion) return std::nullopt;
    if (!args.empty()) return args.front() + " needs a command";
    return "a command is required; see 'kalvo --help'";
  }
  // `help help` is left as `help --help`, for the help of help.
  if (IsCommandName(*word) || (*word == "help" && word + 1 != args.end() && word[1] == "--help")) return std::nullopt;
  return NotACommand(*word, word + 1 != args.end() && OneOf(word[1], std::span(kHelpOrVersion).first(2)));
}

}  // namespace kalvo::cli
