#include "cli/words.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/network_run.h"
#include "core/text.h"

namespace kalvo::cli {

namespace {

// The options of the program itself, which stand before a command.
constexpr std::string_view kHelpOrVersion[] = {"-h", "--help", "-V", "--version"};
constexpr std::string_view kVerbosity[] = {"-q", "--quiet", "-v", "--verbose"};

bool OneOf(std::string_view word, std::span<const std::string_view> set) {
  return std::find(set.begin(), set.end(), word) != set.end();
}

bool IsOption(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

// Edits (a letter changed, added, removed, or two neighbours swapped) that
// turn a into b.
std::size_t Distance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

std::vector<std::string> CommandWords() {
  std::vector<std::string> words;
  for (const CommandDef& c : Commands()) words.emplace_back(c.name);
  words.emplace_back("help");
  return words;
}

bool NamesDataFile(const std::string& word) {
  std::error_code ec;
  return std::filesystem::is_regular_file(ResolveNetPath(word), ec);
}

std::string NotACommand(const std::string& word) {
  const std::vector<std::string> words = CommandWords();
  // Command words are taken in any case, so a near miss is too ("SLOVE").
  const std::string meant = ClosestWord(Lower(word), words);
  if (!meant.empty()) return "'" + word + "' is not a command; did you mean '" + meant + "'?";
  if (NamesDataFile(word)) {
    return "'" + word + "' is a data file, not a command: give it alone to open it, or after a command (kalvo solve " +
           word + ")";
  }
  return "'" + word + "' is not a command or a data file; see 'kalvo --help'";
}

}  // namespace

std::string ClosestWord(std::string_view word, std::span<const std::string> candidates) {
  if (word.empty()) return {};
  std::string best;
  std::size_t bestDistance = word.size() <= 3 ? 1 : 2;
  bool tie = false;
  for (const std::string& c : candidates) {
    const std::size_t d = Distance(word, c);
    if (d < bestDistance || (d == bestDistance && best.empty())) {
      best = c;
      bestDistance = d;
      tie = false;
    } else if (d == bestDistance && c != best) {
      tie = true;
    }
  }
  if (!best.empty() && !tie) return best;
  // The start of a single candidate ("sol" for solve).
  std::string prefixOf;
  for (const std::string& c : candidates) {
    if (word.size() >= 2 && c.starts_with(word)) {
      if (!prefixOf.empty()) return {};
      prefixOf = c;
    }
  }
  return prefixOf;
}

bool OpensProgram(int argc, const char* const* argv) {
  if (argc == 1) return true;
  if (argc != 2) return false;
  const std::string word = argv[1];
  return !word.empty() && !IsOption(word) && word != "help" && !IsCommandName(word) && NamesDataFile(word);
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
                                             const std::vector<std::string>& commandOptions) {
  const auto word = std::find_if(args.begin(), args.end(), [](const std::string& a) { return !IsOption(a); });
  bool helpOrVersion = false;
  for (auto a = args.begin(); a != word; ++a) {
    const std::string name = a->substr(0, a->find('='));
    if (OneOf(name, kHelpOrVersion)) {
      helpOrVersion = true;
      continue;
    }
    if (OneOf(name, kVerbosity)) continue;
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
  return NotACommand(*word);
}

}  // namespace kalvo::cli
