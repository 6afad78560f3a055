/*
 * Turns the text of an INP file into an InpModel in two stages. Reader walks the lines, filling
 * the model's tables and setting aside, in side lists, names that may be defined further on;
 * Resolve then looks those names up and applies the demand, status and control lines that depend
 * on them. Tokens and pending names are views into the caller's text, which must stay alive and
 * unchanged during the read. What cannot be read throws InpReadError with its line, section, ID
 * and field, while lesser matters become warnings sorted by line. LooksLikeInp judges a text by
 * its first meaningful line, and InpHours holds the time formats that controls, rules and times
 * share.
 */
#include "exchange/inp_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/name_index.h"

namespace kalvo {

namespace {

// Clearing bit 32 turns an ASCII lower-case letter into its capital ('a' 97 becomes 'A' 65). Bytes
// outside a to z pass unchanged, so the result does not depend on the locale.
constexpr char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c & ~32) : c; }

// The reference solver's keyword test: the token begins with the keyword,
// letters compared without regard to case, so that a keyword may be
// written in full or by its leading letters (DIAMETER for DIAM).
bool Match(std::string_view token, std::string_view keyword) {
  // An empty keyword would be the beginning of any token, so it is made to match none. The length
  // test also keeps the loop within the token.
  if (keyword.empty() || token.size() < keyword.size()) return false;
  for (std::size_t i = 0; i < keyword.size(); ++i)
    if (Upper(token[i]) != Upper(keyword[i])) return false;
  return true;
}

// The first word of words that token matches, or -1.
int FindMatch(std::string_view token, std::span<const std::string_view> words) {
  // Since a keyword matches any token that begins with it, the order of words decides: a word that
  // begins another must stand after it, as NO stands after NONE in Time().
  for (std::size_t i = 0; i < words.size(); ++i)
    if (Match(token, words[i])) return static_cast<int>(i);
  return -1;
}

// A number as the reference solver's strtod reads it, but exactly the same
// on every machine and in every locale: an optional sign, digits, a point,
// an exponent; the whole token. Infinities, NaN and hexadecimal are not
// numbers here.
//
// Most numbers of a file are short decimals without an exponent: up to
// 2^53 in their digits with at most 22 after the point, whose value is
// exactly those digits over a power of ten, exact too, and so one
// correctly rounded division gives the double from_chars gives.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// False means only that the fast path does not apply, not that s is no number; out is then
// untouched and ToNumber goes on to from_chars. For "-12.50" digits is 1250 and after is 2, so
// 1250 / 100 gives 12.5 and the sign makes it -12.5.
bool ShortDecimal(std::string_view s, double& out) {
  const bool negative = s.starts_with('-');
  std::uint64_t digits = 0;
  int count = 0, after = 0;
  bool point = false;
  for (std::size_t i = negative ? 1 : 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      // Nineteen decimal digits fit a 64-bit unsigned integer, a twentieth might not. Leading
      // zeros count too, so a long run of them merely sends the number to the slower path.
      if (++count > 19) return false;
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      after += point ? 1 : 0;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // No digits at all ("-", ".") is left for from_chars to refuse. Above 2^53 a double no longer
  // holds every whole number, so the conversion before the division could round and the result be
  // rounded twice.
  if (count == 0 || digits > (std::uint64_t{1} << 53) || after > 22) return false;
  const double v = static_cast<double>(digits) / kExactPowersOfTen[after];
  out = negative ? -v : v;
  return true;
}

// Use out only when this returns true: from_chars may have written to it before the token is
// refused, as with "12abc", where 12 is read but the end is not reached.
bool ToNumber(std::string_view s, double& out) {
  // from_chars takes no leading plus, so one is removed here. What follows may not be a second
  // sign: without these tests "+-5" would be read as -5.
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.starts_with('-')) return false;
  }
  if (s.empty() || s[0] == '+') return false;
  if (ShortDecimal(s, out)) return true;
  const char* end = s.data() + s.size();
  // General format takes decimals with or without an exponent, but also the words inf and nan,
  // which the isfinite test turns away. A value out of a double's range comes back as an error in
  // ec.
  auto [p, ec] = std::from_chars(s.data(), end, out, std::chars_format::general);
  return ec == std::errc() && p == end && std::isfinite(out);
}

// The whole number a text begins with, as C's atol reads it (0 when it
// begins with none), but without its undefined overflow: out of range is 0.
long LeadingLong(std::string_view s) {
  // "12A" gives 12 and "P12" gives 0. ResolveStatus relies on that 0 to tell a range of names from
  // a range of numbers.
  if (s.starts_with('+')) s.remove_prefix(1);
  long x = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), x);
  (void)p;
  return ec == std::errc() ? x : 0;
}

std::string Quoted(std::string_view s) {
  std::string q;
  q.reserve(s.size() + 2);
  q += '"';
  q += s;
  q += '"';
  return q;
}

// Counting '\r' as a separator lets lines ended by CR LF be split without the CR sticking to their
// last token, as lines are cut at '\n' alone.
constexpr bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Only line ends are removed. Trailing blanks stay, so that titles, comments and kept lines come
// through otherwise as they were written.
std::string_view TrimLineEnd(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// The reference solver keeps IDs of up to 31 characters.
constexpr std::size_t kMaxId = 31;
// and reads lines of up to 1023 characters, and up to 40 fields of each.
constexpr std::size_t kMaxLine = 1023;
constexpr std::size_t kMaxTokens = 40;
constexpr double kMinPressureGap = 0.1;  // PDA: required above minimum by at least this
// Clock times are reduced by this to a time of day: 25:00 is 90000 s and becomes 3600 s.
constexpr long kSecondsPerDay = 86400;

// The places of these words are the values of RuleWord, as Rule() switches on the index FindMatch
// returns. A word added or moved here needs the same change there.
const std::string_view kRuleWords[] = {"RULE", "IF", "AND", "OR", "THEN", "ELSE", "PRIO", "DISABLED"};
// Names both the clause a line opens and the state of the rule being read: ruleState_ holds the
// last of RULE, IF, THEN, ELSE or PRIORITY. AND, OR and DISABLED lines leave that state as it is.
enum RuleWord { kRule, kIf, kAnd, kOr, kThen, kElse, kPriority, kDisabled, kRuleError };
const std::string_view kRuleVariables[] = {"DEMAND",  "HEAD",  "GRADE", "LEVEL",     "PRESSURE", "FLOW",     "STATUS",
                                           "SETTING", "POWER", "TIME",  "CLOCKTIME", "FILLTIME", "DRAINTIME"};
// In the order of kRuleVariables, whose indexes are compared with these values. The five from
// demand to pressure must stay first, as Premise takes any value up to kVPressure for a variable
// of a node.
enum RuleVariable {
  kVDemand,
  kVHead,
  kVGrade,
  kVLevel,
  kVPressure,
  kVFlow,
  kVStatus,
  kVSetting,
  kVPower,
  kVTime,
  kVClockTime,
  kVFillTime,
  kVDrainTime
};
// Premise tests the places of these words as numbers: 0 to 2 and 6 are nodes, 8 is the system, the
// rest are links. Their mixed case does not matter, as Match compares capitals.
const std::string_view kRuleObjects[] = {"Junc", "Reser", "Tank", "Pipe", "Pump", "Valve", "NODE", "LINK", "SYSTEM"};
// "<=" and ">=" before "<" and ">", so that the first match is the right one.
const std::string_view kRuleOperators[] = {"=", "<>", "<=", ">=", "<", ">", "IS", "NOT", "BELOW", "ABOVE"};
// Runs side by side with kRuleOperators and gives each operator one spelling: IS, at place 6, is
// stored as "=", and BELOW, at place 8, as "<".
const std::string_view kRuleRelations[] = {"=", "<>", "<=", ">=", "<", ">", "=", "<>", "<", ">"};
// The first entry fills place 0, so that a real status word has an index above 0: 1 open, 2
// closed, 3 active. Callers test for that, and treat 0 like no match.
const std::string_view kRuleValues[] = {"XXXX", "OPEN", "CLOSED", "ACTIVE"};

// A name met on a line, to be found once every record is read: the
// reference solver reads patterns and curves in a pass of their own, so
// they may be named before they come; nodes and links are looked up in
// the index of all of them.
struct NameUse {
  // A view into the file's text, not a copy; it holds only while that text does.
  std::string_view name;
  std::int32_t line;
  // An index rather than a pointer, since the tables may move their records as they grow. For
  // kJunctionPattern it counts in the model's demands, not its junctions.
  std::int32_t record;  // index in the table `what` refers to
  enum What : std::uint8_t {
    kJunctionPattern,
    kReservoirPattern,
    kTankCurve,
    kPumpCurve,
    kPumpPattern,
    kValveCurve,
  } what;
};

// The end nodes of a link that names a node not read yet.
struct LinkEnds {
  // Both names are kept even when one of them was found, and ResolveEnds looks up both.
  std::string_view from, to;
  std::int32_t link;  // index in its kind's table
};

// A [DEMANDS] line, held back because its junction may come later and because the first such line
// of a junction is treated differently from the next ones. The comment becomes the demand's
// category.
struct DemandLine {
  std::string_view node, pattern, comment;
  double base;
  std::int32_t line;
};

// A [STATUS] line, held until every link is known, since a range may take in links read after it.
// The lines are applied in file order, so that the last one to name a link decides.
struct StatusLine {
  std::string_view first, last;  // last empty: one link
  InpStatus status;              // kActive: a number
  double number;
  std::int32_t line;
};

struct ControlLine {
  std::string_view link, node;
  std::int32_t control;  // index in the model's controls
};

// The two values stay text until Place or Bend reads them, so that a bad one gives a warning with
// its own line and does not stop the read.
struct PointLine {
  std::string_view id;
  std::string_view x, y;
  std::int32_t line;
};

struct EmitterLine {
  std::string_view node;
  double k;
  std::int32_t line;
};

// An ID a rule names, to be found once every node and link is read.
struct RuleName {
  // Nodes, tanks and links named in conditions are only checked for being there. An action's link
  // is looked up to settle the action itself, as its kind decides what a number means.
  std::string_view name;
  enum What : std::uint8_t { kNode, kTank, kLink, kAction } what;
  std::int32_t line;
  std::int32_t rule = 0, action = 0;  // kAction: which rule and which of its actions
  bool elseAction = false;
};

// Reads one text once. ReadLine and the section methods it calls share the current line through
// tok_, comment_, line_ and section_, so they work only while that line is being read; the Resolve
// methods run afterwards and go by the line numbers stored with each record.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  InpModel Read() {
    std::size_t at = 0;
    if (text_.starts_with("\xEF\xBB\xBF")) at = 3;  // a UTF-8 byte-order mark
    // Must come before the first line is read: it replaces the node and link name indexes with new
    // ones, which would lose names already entered.
    Reserve(at);
    std::int32_t number = 0;
    while (at < text_.size()) {
      std::size_t end = text_.find('\n', at);
      if (end == std::string_view::npos) end = text_.size();
      ++number;
      line_ = number;
      // Line numbers are 32-bit. Stopping here keeps the next increment from overflowing.
      if (number == INT32_MAX) Fail("", "", "the file has too many lines");
      std::string_view text = text_.substr(at, end - at);
      // After a last line without '\n' this is one past the end of the text, which ends the loop.
      at = end + 1;
      if (text.find('\0') != std::string_view::npos) Fail("", "", "the line holds a NUL byte: not an INP text");
      // [END] ends the reading; whatever follows it in the text is not looked at.
      if (!ReadLine(text)) break;
    }
    if (!anySection_) {
      line_ = 0;
      Fail("", "", "no section heading such as [JUNCTIONS]: not an INP file");
    }
    Resolve();
    std::stable_sort(m_.warnings.begin(), m_.warnings.end(),
                     [](const InpWarning& a, const InpWarning& b) { return a.line < b.line; });
    // A member is not moved out by a plain return, so the move is written. The reader is spent
    // after it.
    return std::move(m_);
  }

 private:
  // Sizes the tables and name indexes from a count of the data lines of
  // each section, so that no table grows (and moves its records) while the
  // file is read: a fast sweep over the line starts, no parsing.
  void Reserve(std::size_t at) {
    // The counts set capacity, not size. A wrong guess, such as reservoirs listed under [TANKS],
    // costs only a later growth, and since records refer to each other by index, that growth
    // breaks nothing.
    std::size_t count[std::size(kInpSectionNames)] = {};
    int section = -1;
    while (at < text_.size()) {
      std::size_t end = text_.find('\n', at);
      if (end == std::string_view::npos) end = text_.size();
      std::size_t i = at;
      while (i < end && IsSeparator(text_[i])) ++i;
      if (i < end && text_[i] == '[') {
        // An unknown heading gives -1 and its lines are not counted; ReadLine stops at that
        // heading with an error.
        section = FindMatch(text_.substr(i, end - i), kInpSectionNames);
      } else if (i < end && text_[i] != ';' && section >= 0) {
        ++count[section];
      }
      at = end + 1;
    }
    auto n = [&](InpSection s) { return count[static_cast<int>(s)]; };
    std::size_t nodes = n(InpSection::kJunctions) + n(InpSection::kReservoirs) + n(InpSection::kTanks);
    std::size_t links = n(InpSection::kPipes) + n(InpSection::kPumps) + n(InpSection::kValves);
    m_.junctions.reserve(n(InpSection::kJunctions));
    junctionDemand_.reserve(n(InpSection::kJunctions));
    m_.reservoirs.reserve(n(InpSection::kReservoirs));
    m_.tanks.reserve(n(InpSection::kTanks));
    m_.pipes.reserve(n(InpSection::kPipes));
    m_.pumps.reserve(n(InpSection::kPumps));
    m_.valves.reserve(n(InpSection::kValves));
    // An upper bound: Junction() adds one demand for each of its lines, and ResolveDemands adds at
    // most one for each [DEMANDS] line.
    m_.demands.reserve(n(InpSection::kJunctions) + n(InpSection::kDemands));
    demandLines_.reserve(n(InpSection::kDemands));
    m_.controls.reserve(n(InpSection::kControls));
    controlLines_.reserve(n(InpSection::kControls));
    statusLines_.reserve(n(InpSection::kStatus));
    emitters_.reserve(n(InpSection::kEmitters));
    m_.vertices.reserve(n(InpSection::kVertices));
    nodes_.reserve(nodes);
    links_.reserve(links);
    nodeIndex_ = NameIndex(nodes);
    linkIndex_ = NameIndex(links);
  }

  // Names the line and section being read, so it belongs to the reading stage. Once resolving has
  // begun line_ stands at the last line read, and FailAt must be given the right one.
  [[noreturn]] void Fail(std::string_view id, std::string_view field, std::string problem) const {
    throw InpReadError(line_, inSection_ ? std::string(InpSectionName(section_)) : std::string(), std::string(id),
                       std::string(field), std::move(problem));
  }
  [[noreturn]] void FailAt(std::int32_t line, InpSection section, std::string_view id, std::string_view field,
                           std::string problem) const {
    throw InpReadError(line, std::string(InpSectionName(section)), std::string(id), std::string(field),
                       std::move(problem));
  }
  // Tied to the current line and section like Fail; the resolving methods use WarnAt.
  void Warn(std::string text) { m_.warnings.push_back({line_, section_, std::move(text)}); }
  void WarnAt(std::int32_t line, InpSection section, std::string text) {
    m_.warnings.push_back({line, section, std::move(text)});
  }
  // Once per section: what the product does not do with it.
  void WarnSectionOnce(std::string_view text) {
    // One bit for each section by its number, which has to stay below 64.
    auto bit = std::uint64_t{1} << static_cast<int>(section_);
    if (warnedSections_ & bit) return;
    warnedSections_ |= bit;
    Warn(std::string(text));
  }

  // Splits a line as the reference solver does: the comment after the
  // first ';' set apart, tokens between blanks, tabs and line ends, a token
  // that opens with '"' running to the next '"'.
  void Tokenize(std::string_view s) {
    // The tokens are views into the text and are replaced at the next line. What must outlast the
    // line is copied into a record or, as a view, into one of the side lists.
    tok_.clear();
    comment_ = {};
    // The comment is cut off before quotes are looked at, so a ';' within quotes begins a comment
    // too: "a;b" in quotes leaves the token a.
    if (std::size_t semi = s.find(';'); semi != std::string_view::npos) {
      comment_ = TrimLineEnd(s.substr(semi + 1));
      s = s.substr(0, semi);
    }
    std::size_t i = 0;
    while (i < s.size()) {
      if (IsSeparator(s[i])) {
        ++i;
        continue;
      }
      // A quote counts only at the beginning of a token. Two quotes together give an empty token,
      // which still takes its place among the fields and which CheckId refuses as an ID; a quote
      // never closed runs to the end of the line.
      if (s[i] == '"') {
        std::size_t start = i + 1, end = start;
        while (end < s.size() && s[end] != '"' && s[end] != '\r' && s[end] != '\n') ++end;
        tok_.push_back(s.substr(start, end - start));
        // Steps over the closing quote. Text right behind it begins a token of its own, without a
        // blank between.
        i = end + 1;
        continue;
      }
      std::size_t end = i;
      while (end < s.size() && !IsSeparator(s[end])) ++end;
      tok_.push_back(s.substr(i, end - i));
      i = end;
    }
  }

  // False at [END].
  bool ReadLine(std::string_view text) {
    Tokenize(text);
    // A blank line has an empty comment, so it also clears the one remembered: only the comment
    // line directly above a pattern or curve is given to it.
    if (tok_.empty()) {
      // A comment line before a pattern or curve is that one's comment.
      if (inSection_ && (section_ == InpSection::kPatterns || section_ == InpSection::kCurves)) lineComment_ = comment_;
      return true;
    }
    if (inSection_ && (section_ == InpSection::kPatterns || section_ == InpSection::kCurves)) {
      // In these two sections the comment line above takes the place of the comment at the end of
      // the data line itself.
      comment_ = lineComment_;
    }
    // Cleared once a line of data has been reached, so that the comment does not pass on to the
    // line after it.
    lineComment_ = {};
    if (tok_.size() > kMaxTokens && !warnedManyFields_) {
      // Said once for the file, however many such lines it has, like the warning for long lines
      // below.
      warnedManyFields_ = true;
      Warn("a line of more than 40 fields, of which EPANET reads the first 40; all are read");
    }
    if (text.size() > kMaxLine && !warnedLongLine_) {
      warnedLongLine_ = true;
      Warn("a line longer than 1023 characters, which EPANET refuses; read whole");
    }
    if (tok_[0].starts_with('[')) {
      int s = FindMatch(tok_[0], kInpSectionNames);
      if (s < 0) {
        // Leaves the previous section out of the error, since the unknown heading does not belong
        // to it.
        inSection_ = false;
        Fail("", "", Quoted(tok_[0]) + " is not a section of an INP file");
      }
      section_ = static_cast<InpSection>(s);
      inSection_ = true;
      anySection_ = true;
      return section_ != InpSection::kEnd;
    }
    // True only before the first heading, since an unknown heading throws and a known one sets
    // inSection_ for good.
    if (!inSection_) {
      if (!warnedOutside_) {
        warnedOutside_ = true;
        m_.warnings.push_back({line_, InpSection::kTitle, "text before the first section heading is ignored"});
      }
      return true;
    }
    switch (section_) {
      case InpSection::kTitle:
        // The whole line is the title's, with any ';' and what follows. Blank lines and lines of
        // comment alone never get here, as they have no tokens.
        m_.title.emplace_back(TrimLineEnd(text));
        break;
      case InpSection::kJunctions:
        Junction();
        break;
      case InpSection::kReservoirs:
      case InpSection::kTanks:
        TankOrReservoir();
        break;
      case InpSection::kPipes:
        Pipe();
        break;
      case InpSection::kPumps:
        Pump();
        break;
      case InpSection::kValves:
        Valve();
        break;
      case InpSection::kPatterns:
        Pattern();
        break;
      case InpSection::kCurves:
        Curve();
        break;
      case InpSection::kDemands:
        Demand();
        break;
      case InpSection::kEmitters:
        Emitter();
        break;
      case InpSection::kStatus:
        Status();
        break;
      case InpSection::kControls:
        Control();
        // The control is both parsed into the model and kept as text: the parsed one acts at time
        // 0, the text goes into the network's Source. Parsing first means that a faulty line stops
        // the read before it is kept.
        Keep(text);
        break;
      case InpSection::kRules:
        Rule();
        Keep(text);
        break;
      case InpSection::kOptions:
        Option();
        break;
      case InpSection::kTimes:
        Time();
        Keep(text);
        break;
      case InpSection::kCoordinates:
        if (tok_.size() < 3)
          Warn("a line of fewer than three fields is ignored");
        else
          Coordinates({tok_[0], tok_[1], tok_[2], line_});
        break;
      case InpSection::kVertices:
        if (tok_.size() < 3)
          Warn("a line of fewer than three fields is ignored");
        else
          Vertex({tok_[0], tok_[1], tok_[2], line_});
        break;
      case InpSection::kSources:
      case InpSection::kQuality:
      case InpSection::kReactions:
      case InpSection::kMixing:
        WarnSectionOnce("water quality is not analysed; the section is kept");
        Keep(text);
        break;
      case InpSection::kEnergy:
        // A pump's efficiency curve becomes the pump's own (the conversion
        // leaves the line out of the kept ones where it finds both).
        if (tok_.size() >= 4 && Match(tok_[0], "PUMP") && Match(tok_[2], "EFFIC")) {
          // The names are stored unchecked. InpToNetwork looks for the pump and the curve, and
          // uses the line number to leave out the kept copy when it finds both.
          m_.pumpEfficiencies.push_back({std::string(tok_[1]), std::string(tok_[3]), line_});
        }
        // A later line of this kind replaces an earlier one. Its range is checked in InpToNetwork,
        // which takes 0 for no value given.
        if (tok_.size() >= 3 && Match(tok_[0], "GLOBAL") && Match(tok_[1], "EFFIC")) {
          m_.globalEfficiency = Number(2, "global efficiency");
          m_.globalEfficiencyLine = line_;
        }
        WarnSectionOnce("energy use and cost are not reckoned; the section is kept");
        Keep(text);
        break;
      case InpSection::kReport:
        WarnSectionOnce("EPANET's report options do not apply; the section is kept");
        Keep(text);
        break;
      case InpSection::kLeakage:
        WarnSectionOnce("pipe leakage is not modelled: the solution has none; the section is kept");
        Keep(text);
        break;
      case InpSection::kRoughness:
      case InpSection::kLabels:
      case InpSection::kBackdrop:
      case InpSection::kTags:
        Keep(text);
        break;
      case InpSection::kEnd:
        return false;
    }
    return true;
  }

  // Stores a copy with its section and line number. SourceOf groups the copies by section and
  // drops, by that number, those the conversion has taken over.
  void Keep(std::string_view text) { m_.rawLines.push_back({section_, line_, std::string(TrimLineEnd(text))}); }

  // Field values -----------------------------------------------------------

  double Number(std::size_t i, std::string_view field) const {
    // The caller must have checked that the line has a field i, as the token is taken without a
    // test. Fail does not return, so x is set wherever it is used.
    double x;
    if (!ToNumber(tok_[i], x)) Fail(tok_[0], field, Quoted(tok_[i]) + " is not a number");
    return x;
  }
  double NonNegative(std::size_t i, std::string_view field) const {
    double x = Number(i, field);
    if (x < 0) Fail(tok_[0], field, Quoted(tok_[i]) + " is below 0");
    return x;
  }
  double Positive(std::size_t i, std::string_view field) const {
    double x = Number(i, field);
    if (x <= 0) Fail(tok_[0], field, Quoted(tok_[i]) + " is not above 0");
    return x;
  }

  // Applied where a name is first defined: nodes, links, patterns and curves. A name that is
  // merely used needs no check, since one that breaks these limits is never found.
  void CheckId(std::string_view id) const {
    if (id.empty()) Fail(id, "", "an empty ID");
    if (id.size() > kMaxId) Fail(id, "", "an ID longer than 31 characters");
  }

  // To be called before the record is added, with the index the record is about to take. The
  // number stored under the name is a place in nodes_, which in turn gives the kind and the place
  // in that kind's table; both therefore have to be added together.
  void AddNode(InpNodeKind kind, std::int32_t index) {
    std::string_view id = tok_[0];
    CheckId(id);
    // The name given to the index is the token, a view into the text, and not the record's own
    // string, whose characters may move when its table grows.
    auto [at, added] = nodeIndex_.Emplace(id, static_cast<int>(nodes_.size()));
    // For a name already there, at is the place of the first node to use it, from which the
    // message takes that node's line.
    if (!added) Fail(id, "", "the ID of another node (line " + std::to_string(m_.Node(nodes_[at]).line) + ")");
    nodes_.push_back({kind, index});
  }

  // Works as AddNode does but with an index of its own, so that a link and a node may share an ID.
  // The order of links_ is the order of the file, across pipes, pumps and valves.
  void AddLink(InpLinkKind kind, std::int32_t index) {
    std::string_view id = tok_[0];
    CheckId(id);
    auto [at, added] = linkIndex_.Emplace(id, static_cast<int>(links_.size()));
    if (!added) Fail(id, "", "the ID of another link (line " + std::to_string(m_.Link(links_[at]).line) + ")");
    links_.push_back({kind, index});
  }

  // Puts off the lookup of the name in field i, which the caller has checked to be there. The
  // record must be given as its index in the table that what refers to.
  void Use(std::size_t i, NameUse::What what, std::size_t record) {
    uses_.push_back({tok_[i], line_, static_cast<std::int32_t>(record), what});
  }

  // Fills what all named records share from the current line. For a pattern or curve of several
  // lines it runs on the first one only, so the record keeps that line's number and comment.
  template <class Record>
  void Common(Record& r) {
    r.id = tok_[0];
    r.line = line_;
    r.comment = comment_;
  }

  // Sections -------------------------------------------------------------

  void Junction() {
    // Taken before the record is added, so it is the place the junction gets; AddNode needs it and
    // throws on a repeated ID before any record exists.
    auto index = static_cast<std::int32_t>(m_.junctions.size());
    AddNode(InpNodeKind::kJunction, index);
    InpJunction& j = m_.junctions.emplace_back();
    Common(j);
    if (tok_.size() > 1) j.elevation = Number(1, "elevation");
    // Added even when the line gives no demand, so that each junction has a record for its first
    // [DEMANDS] line to replace.
    InpDemand& d = m_.demands.emplace_back();
    d.junction = index;
    d.line = line_;
    if (tok_.size() > 2) d.base = Number(2, "demand");
    if (tok_.size() > 3) Use(3, NameUse::kJunctionPattern, m_.demands.size() - 1);
    // Grows in step with the junctions, so that a junction's index finds its entry here.
    junctionDemand_.push_back(static_cast<std::int32_t>(m_.demands.size() - 1));
  }

  // A line of three fields or fewer is a reservoir, a longer one a tank,
  // in either section, as the reference solver reads them.
  void TankOrReservoir() {
    if (tok_.size() < 2) Fail(tok_[0], "elevation", "missing");
    if (tok_.size() <= 3) {
      Reservoir();
      return;
    }
    // Lines of four or five fields are too long for a reservoir and too short for a tank, and are
    // refused rather than filled with defaults.
    if (tok_.size() < 6) Fail(tok_[0], "", "a tank needs elevation, initial, minimum and maximum level and diameter");
    // Built aside and added to the table only after all checks, since a line with diameter 0 ends
    // up as a reservoir instead.
    InpTank t;
    t.elevation = Number(1, "elevation");
    t.initialLevel = NonNegative(2, "initial level");
    t.minimumLevel = NonNegative(3, "minimum level");
    t.maximumLevel = NonNegative(4, "maximum level");
    t.diameter = NonNegative(5, "diameter");
    if (tok_.size() > 6) t.minimumVolume = NonNegative(6, "minimum volume");
    // A name beginning with '*' stands for no curve, which lets the overflow field after it be
    // given without one.
    bool curve = tok_.size() > 7 && !tok_[7].empty() && tok_[7][0] != '*';
    if (tok_.size() > 8) {
      if (Match(tok_[8], "YES"))
        t.canOverflow = true;
      else if (!Match(tok_[8], "NO"))
        Fail(tok_[0], "overflow", Quoted(tok_[8]) + " is neither YES nor NO");
    }
    if (t.diameter == 0) {
      // The reference solver takes a tank of no diameter for a reservoir
      // at its elevation.
      Warn("tank " + std::string(tok_[0]) +
           " has diameter 0: a reservoir at its elevation, as EPANET takes it");
      // The line has at least six fields here, so Reservoir() takes the elevation as the head and
      // reads no pattern, which it does for exactly three fields.
      Reservoir();
      return;
    }
    // Equal levels pass. A tank at its minimum or maximum is read here, and InpToNetwork decides
    // what it can do with it.
    if (t.initialLevel > t.maximumLevel || t.minimumLevel > t.maximumLevel || t.initialLevel < t.minimumLevel)
      Fail(tok_[0], "initial level", "the levels are not minimum <= initial <= maximum");
    auto index = static_cast<std::int32_t>(m_.tanks.size());
    AddNode(InpNodeKind::kTank, index);
    Common(t);
    m_.tanks.push_back(std::move(t));
    if (curve) Use(7, NameUse::kTankCurve, index);
  }

  void Reservoir() {
    auto index = static_cast<std::int32_t>(m_.reservoirs.size());
    AddNode(InpNodeKind::kReservoir, index);
    InpReservoir& r = m_.reservoirs.emplace_back();
    Common(r);
    r.elevation = Number(1, "head");
    if (tok_.size() == 3) Use(2, NameUse::kReservoirPattern, index);
  }

  void CheckEnds() const {
    // Called before AddLink, so that a line without two different ends never enters its name. The
    // two IDs are compared byte for byte.
    if (tok_.size() < 3) Fail(tok_[0], "", "a link needs a start and an end node");
    if (tok_[1] == tok_[2]) Fail(tok_[0], "end node", "the same node as the start");
  }
  // Joins link l to its end nodes when they have been read (as the
  // reference solver requires), else once the file has been read.
  void Connect(InpLink& l, std::vector<LinkEnds>& later, std::int32_t index) {
    // Both ends must be known to be joined at once; if either is missing the pair waits, and l
    // keeps its initial ends until ResolveEnds sets them.
    int from = nodeIndex_.Find(tok_[1]), to = nodeIndex_.Find(tok_[2]);
    if (from >= 0 && to >= 0) {
      l.from = nodes_[from];
      l.to = nodes_[to];
    } else {
      later.push_back({tok_[1], tok_[2], index});
    }
  }

  // A map position, applied at once when its node has been read and no
  // earlier one waits (so that the last of a node's positions stands, and
  // a link's vertices keep the file's order).
  void Coordinates(const PointLine& p) {
    if (int at = coordinates_.empty() ? nodeIndex_.Find(p.id) : -1; at >= 0)
      Place(at, p);
    else
      coordinates_.push_back(p);
  }
  void Place(int node, const PointLine& p) {
    // Both values are read before the node is touched, so a bad position leaves an earlier good
    // one standing. The warning takes the point's own line, as this also runs after the last line
    // has been read.
    double x, y;
    if (!ToNumber(p.x, x) || !ToNumber(p.y, y)) {
      WarnAt(p.line, InpSection::kCoordinates,
             "the position of node " + std::string(p.id) + " is not two numbers; ignored");
      return;
    }
    InpNode& n = m_.Node(nodes_[node]);
    n.hasCoordinates = true;
    n.x = x;
    n.y = y;
  }
  void Vertex(const PointLine& p) {
    if (int at = vertices_.empty() ? linkIndex_.Find(p.id) : -1; at >= 0)
      Bend(at, p);
    else
      vertices_.push_back(p);
  }
  void Bend(int link, const PointLine& p) {
    double x, y;
    if (!ToNumber(p.x, x) || !ToNumber(p.y, y)) {
      WarnAt(p.line, InpSection::kVertices, "a vertex of link " + std::string(p.id) + " is not two numbers; ignored");
      return;
    }
    // The vertices of all links share one list. Their order within a link is its course on the
    // map, so they must be added in the order of the file.
    m_.vertices.push_back({links_[link], x, y});
  }

  void Pipe() {
    CheckEnds();
    auto index = static_cast<std::int32_t>(m_.pipes.size());
    AddLink(InpLinkKind::kPipe, index);
    InpPipe& p = m_.pipes.emplace_back();
    Common(p);
    Connect(p, pipeEnds_, index);
    // Defaults as the reference solver gives them, by the units and the
    // formula the file has named so far.
    bool si = IsSiFlowUnits(m_.options.flowUnits);
    // The units and formula must already be known for these defaults to fit them: an [OPTIONS]
    // section after [PIPES] does not change pipes already read. 254 mm is exactly 10 in, while 100
    // m is about 328 ft and not quite the 330.
    p.length = si ? 100.0 : 330.0;
    p.diameter = si ? 254.0 : 10.0;
    switch (m_.options.headLoss) {
      case InpHeadLoss::kHazenWilliams:
        p.roughness = 130;
        break;
      case InpHeadLoss::kDarcyWeisbach:
        p.roughness = 0.0005;
        break;
      case InpHeadLoss::kChezyManning:
        p.roughness = 0.01;
        break;
    }
    std::size_t n = tok_.size();
    if (n > 3) p.length = Positive(3, "length");
    if (n > 4) p.diameter = Positive(4, "diameter");
    if (n > 5) p.roughness = Positive(5, "roughness");
    // Sets the pipe's status or check valve from field i, and returns false, with nothing changed,
    // when the word is none of the three. The caller then decides whether that is an error.
    auto status = [&](std::size_t i) {
      if (Match(tok_[i], "CV"))
        p.checkValve = true;
      else if (Match(tok_[i], "CLOSED"))
        p.status = InpStatus::kClosed;
      else if (Match(tok_[i], "OPEN"))
        p.status = InpStatus::kOpen;
      else
        return false;
      return true;
    };
    // With seven fields the last may be either a status or a minor loss: CV is taken as a status,
    // 0.5 as a loss. With eight or more the places are fixed, the loss in the seventh and the
    // status in the eighth.
    if (n == 7) {
      if (!status(6)) p.minorLoss = NonNegative(6, "minor loss");
    } else if (n > 7) {
      p.minorLoss = NonNegative(6, "minor loss");
      if (!status(7)) Fail(tok_[0], "status", Quoted(tok_[7]) + " is not OPEN, CLOSED or CV");
    }
  }

  void Pump() {
    CheckEnds();
    auto index = static_cast<std::int32_t>(m_.pumps.size());
    AddLink(InpLinkKind::kPump, index);
    InpPump& p = m_.pumps.emplace_back();
    Common(p);
    Connect(p, pumpEnds_, index);
    // The rest of the line is pairs of keyword and value in any order. Where both POWER and HEAD
    // are given, the later one decides the kind of pump.
    for (std::size_t k = 3; k < tok_.size(); k += 2) {
      std::string_view key = tok_[k];
      // Also protects the reads of field k + 1 in each of the branches below.
      if (k + 1 >= tok_.size()) Fail(tok_[0], key, "no value after the keyword");
      if (Match(key, "POWER")) {
        p.power = Positive(k + 1, "power");
        p.kind = InpPumpCurveKind::kConstantPower;
      } else if (Match(key, "HEAD")) {
        Use(k + 1, NameUse::kPumpCurve, index);
        p.kind = InpPumpCurveKind::kHeadCurve;
      } else if (Match(key, "PATT")) {
        Use(k + 1, NameUse::kPumpPattern, index);
      } else if (Match(key, "SPEE")) {
        p.speed = NonNegative(k + 1, "speed");
      } else {
        Fail(tok_[0], "", Quoted(key) + " is not HEAD, POWER, SPEED or PATTERN");
      }
    }
    if (p.kind == InpPumpCurveKind::kNone) Fail(tok_[0], "", "a pump needs a HEAD curve or a POWER");
  }

  void Valve() {
    if (tok_.size() < 5) Fail(tok_[0], "", "a valve needs a start and an end node, a diameter and a type");
    CheckEnds();
    // The place of the word becomes the InpValveType by a cast further down, so kInpValveTypeWords
    // has to keep the order of that enum.
    int type = FindMatch(tok_[4], kInpValveTypeWords);
    if (type < 0) Fail(tok_[0], "type", Quoted(tok_[4]) + " is not PRV, PSV, PBV, FCV, TCV, GPV or PCV");
    auto index = static_cast<std::int32_t>(m_.valves.size());
    AddLink(InpLinkKind::kValve, index);
    InpValve& v = m_.valves.emplace_back();
    Common(v);
    Connect(v, valveEnds_, index);
    v.type = static_cast<InpValveType>(type);
    // Active means that the valve works to its setting; a [STATUS] line may later fix it open or
    // closed. A GPV with a curve is set to open below, because it follows its curve and has no
    // setting.
    v.status = InpStatus::kActive;
    v.diameter = Positive(3, "diameter");
    std::size_t n = tok_.size();
    if (n > 5) {
      if (v.type == InpValveType::kGpv) {
        // For a GPV the place of the setting holds the name of its curve, so it is not read as a
        // number.
        Use(5, NameUse::kValveCurve, index);
        v.status = InpStatus::kOpen;
      } else {
        v.setting = Number(5, "setting");
      }
    }
    if (n > 6) v.minorLoss = NonNegative(6, "minor loss");
    if (n > 7 && v.type == InpValveType::kPcv) {
      Use(7, NameUse::kValveCurve, index);
      v.setting = std::min(v.setting, 100.0);
    }
  }

  int PatternIndex(std::string_view id) {
    // Returns the place of a pattern already begun, or begins it from the current line. The new
    // record must follow at once, since the index has already promised it the next place in the
    // table.
    auto [at, added] = patternIndex_.Emplace(id, static_cast<int>(m_.patterns.size()));
    if (added) {
      CheckId(id);
      InpPattern& p = m_.patterns.emplace_back();
      Common(p);
    }
    return at;
  }

  void Pattern() {
    if (tok_.size() < 2) Fail(tok_[0], "", "a pattern line needs at least one multiplier");
    // Further lines of the same ID add to the end: "P 1 2" followed by "P 3" gives the multipliers
    // 1, 2, 3.
    InpPattern& p = m_.patterns[PatternIndex(tok_[0])];
    for (std::size_t i = 1; i < tok_.size(); ++i) p.multipliers.push_back(Number(i, "multiplier"));
  }

  void Curve() {
    if (tok_.size() < 3) Fail(tok_[0], "", "a curve point needs an x and a y value");
    // Both values are read before the curve is entered, and the point is added below, so no curve
    // of the model is without a point; Resolve relies on that when it takes the first and last
    // one.
    double x = Number(1, "x value"), y = Number(2, "y value");
    auto [at, added] = curveIndex_.Emplace(tok_[0], static_cast<int>(m_.curves.size()));
    if (added) {
      CheckId(tok_[0]);
      InpCurve& c = m_.curves.emplace_back();
      Common(c);
    }
    InpCurve& c = m_.curves[at];
    // Equal x values are refused as well as falling ones, also across lines: after a point at 10
    // the next must be above 10.
    if (!c.points.empty() && c.points.back().first >= x)
      Fail(tok_[0], "x value", Quoted(tok_[1]) + " does not increase along the curve");
    c.points.emplace_back(x, y);
    if (tok_.size() > 3) {
      // A word that is no curve type is passed over without an error. The type is provisional in
      // any case, as FindCurve sets it by what uses the curve.
      if (int t = FindMatch(tok_[3], kInpCurveTypeWords); t >= 0) c.type = static_cast<InpCurveType>(t);
    }
  }

  void Demand() {
    if (tok_.size() < 2) Fail(tok_[0], "demand", "missing");
    double base = Number(1, "demand");
    demandLines_.push_back({tok_[0], tok_.size() > 2 ? tok_[2] : std::string_view(), comment_, base, line_});
  }

  void Emitter() {
    if (tok_.size() < 2) Fail(tok_[0], "coefficient", "missing");
    emitters_.push_back({tok_[0], NonNegative(1, "coefficient"), line_});
  }

  void Status() {
    if (tok_.size() < 2) Fail(tok_[0], "status", "missing");
    std::size_t n = tok_.size() - 1;
    // The last field is the value. With two fields there is one link; with three or more the first
    // two are the ends of a range, as in "P1 P9 CLOSED". Active stands here for a number until a
    // status word replaces it.
    StatusLine s{tok_[0], n >= 2 ? tok_[1] : std::string_view(), InpStatus::kActive, 0, line_};
    if (Match(tok_[n], "OPEN"))
      s.status = InpStatus::kOpen;
    else if (Match(tok_[n], "CLOSED"))
      s.status = InpStatus::kClosed;
    else
      s.number = NonNegative(n, "setting");
    statusLines_.push_back(s);
  }

  void Control() {
    std::size_t n = tok_.size();
    // The fields are read by position: the link at 1, its new state at 2, TIME, CLOCKTIME or the
    // word for a node at 4, and the time or node ID at 5.
    if (n < 6) Fail("", "", "a control reads LINK id setting AT TIME t, AT CLOCKTIME t or IF NODE id ABOVE/BELOW x");
    InpControl c;
    c.line = line_;
    // Taken off the count, so that the word is not mistaken for the unit of the time, which is
    // read only when n is at least 7.
    if (Match(tok_[n - 1], "DISABLED")) {
      c.enabled = false;
      --n;
    }
    if (Match(tok_[2], "OPEN"))
      c.status = InpStatus::kOpen;
    else if (Match(tok_[2], "CLOSED"))
      c.status = InpStatus::kClosed;
    else if (ToNumber(tok_[2], c.setting))
      c.hasSetting = true;
    else
      Fail(tok_[1], "setting", Quoted(tok_[2]) + " is not OPEN, CLOSED or a number");
    std::string_view node;
    if (Match(tok_[4], "TIME")) {
      c.type = InpControlType::kTimer;
    } else if (Match(tok_[4], "CLOCKTIME")) {
      c.type = InpControlType::kClockTime;
    } else {
      if (n < 8) Fail(tok_[1], "", "a level control reads IF NODE id ABOVE/BELOW value");
      node = tok_[5];
      if (Match(tok_[6], "BELOW"))
        c.type = InpControlType::kLowLevel;
      else if (Match(tok_[6], "ABOVE"))
        c.type = InpControlType::kHighLevel;
      else
        Fail(tok_[1], "", Quoted(tok_[6]) + " is neither ABOVE nor BELOW");
      if (!ToNumber(tok_[7], c.level)) Fail(tok_[1], "level", Quoted(tok_[7]) + " is not a number");
    }
    if (c.type == InpControlType::kTimer || c.type == InpControlType::kClockTime) {
      double h = InpHours(tok_[5], n >= 7 ? tok_[6] : std::string_view());
      if (h < 0 || h > 1E9) Fail(tok_[1], "time", Quoted(tok_[5]) + " is not a time");
      // The fraction of a second is cut off, where Time() rounds. "7 PM" gives 19 hours and so
      // 68400 s; a clock time of 26 hours gives 93600 s and wraps to 7200.
      c.time = static_cast<long>(3600.0 * h);
      if (c.type == InpControlType::kClockTime) c.time %= kSecondsPerDay;
    }
    // Stored before the control is added, so that the size of the table is the index the control
    // is about to get.
    controlLines_.push_back({tok_[1], node, static_cast<std::int32_t>(m_.controls.size())});
    m_.controls.push_back(c);
  }

  void Rule() {
    if (!warnedRules_) {
      warnedRules_ = true;
      Warn("EPANET checks rules only after the solution at time 0; they are kept and do not change it");
    }
    int key = FindMatch(tok_[0], kRuleWords);
    auto misplaced = [&] { Fail(tok_[0], "", "this clause is out of place in the rule"); };
    // Guards the uses of m_.rules.back() below, which need at least one rule.
    if (key >= 0 && key != kRule && m_.rules.empty()) Fail(tok_[0], "", "a clause before the first RULE");
    switch (key) {
      case kRule: {
        if (tok_.size() != 2) Fail("", "", "RULE needs a label of one word");
        InpRule& r = m_.rules.emplace_back();
        r.label = tok_[1];
        r.line = line_;
        // A new RULE is accepted in any state; the clauses after it are held to the order IF,
        // THEN, ELSE, PRIORITY.
        ruleState_ = kRule;
        return;
      }
      case kIf:
        if (ruleState_ != kRule) misplaced();
        ruleState_ = kIf;
        Premise(false);
        return;
      case kAnd:
        // AND carries on whatever came before it: another condition after IF, another action after
        // THEN or ELSE. OR has no such double meaning and is accepted among conditions only.
        if (ruleState_ == kIf)
          Premise(false);
        else if (ruleState_ == kThen || ruleState_ == kElse)
          Action();
        else
          misplaced();
        return;
      case kOr:
        if (ruleState_ != kIf) misplaced();
        Premise(true);
        return;
      case kThen:
        if (ruleState_ != kIf) misplaced();
        // Set before Action() runs, which chooses the list of THEN or ELSE actions by this state.
        ruleState_ = kThen;
        Action();
        return;
      case kElse:
        if (ruleState_ != kThen) misplaced();
        ruleState_ = kElse;
        Action();
        return;
      case kPriority:
        if (ruleState_ != kThen && ruleState_ != kElse) misplaced();
        // Closes the actions: after a priority only DISABLED or a new RULE is in place.
        ruleState_ = kPriority;
        if (tok_.size() < 2 || !ToNumber(tok_[1], m_.rules.back().priority))
          Fail(m_.rules.back().label, "priority", "not a number");
        return;
      case kDisabled:
        if (ruleState_ != kThen && ruleState_ != kElse && ruleState_ != kPriority) misplaced();
        m_.rules.back().enabled = false;
        return;
      default:
        Fail("", "", Quoted(tok_[0]) + " does not begin a clause of a rule");
    }
  }

  void Premise(bool orWithPrevious) {
    InpRule& r = m_.rules.back();
    std::size_t n = tok_.size();
    // A condition on the system has five fields, or six when its time has AM or PM; one on a node
    // or link has six.
    if (n != 5 && n != 6) Fail(r.label, "", "a condition reads IF object id variable relation value");
    InpPremise p;
    p.orWithPrevious = orWithPrevious;
    p.line = line_;
    int object = FindMatch(tok_[1], kRuleObjects);
    int variable;
    std::size_t relationAt;
    if (object == 8) {
      p.object = InpRuleObject::kSystem;
      variable = FindMatch(tok_[2], kRuleVariables);
      if (variable != kVDemand && variable != kVTime && variable != kVClockTime)
        Fail(r.label, "", Quoted(tok_[2]) + " is not DEMAND, TIME or CLOCKTIME");
      // Without an ID the fields stand one place further left: compare "IF SYSTEM TIME > 5" with
      // "IF TANK T1 LEVEL > 5", where the relation is at 4.
      relationAt = 3;
    } else {
      if (object < 0) Fail(r.label, "", Quoted(tok_[1]) + " is not a kind of node or link");
      variable = FindMatch(tok_[3], kRuleVariables);
      if (variable < 0) Fail(r.label, "", Quoted(tok_[3]) + " is not a variable of a rule");
      bool node = object <= 2 || object == 6;
      p.object = node ? InpRuleObject::kNode : InpRuleObject::kLink;
      p.id = tok_[2];
      // POWER is in the table of variables but fits neither kind, and TIME and CLOCKTIME belong to
      // the system alone, so all three are refused for a node or a link.
      bool fits = node ? (variable <= kVPressure || variable == kVFillTime || variable == kVDrainTime)
                       : (variable == kVFlow || variable == kVStatus || variable == kVSetting);
      if (!fits) Fail(r.label, "", Quoted(tok_[3]) + " is not a variable of a " + (node ? "node" : "link"));
      RuleName::What what = !node                                                 ? RuleName::kLink
                            : (variable == kVFillTime || variable == kVDrainTime) ? RuleName::kTank
                                                                                  : RuleName::kNode;
      ruleNames_.push_back({tok_[2], what, line_});
      relationAt = 4;
    }
    // Stores the table's word instead of the one in the file, which may be longer or in other
    // letters.
    p.variable = kRuleVariables[variable];
    int relation = FindMatch(tok_[relationAt], kRuleOperators);
    if (relation < 0) Fail(r.label, "", Quoted(tok_[relationAt]) + " is not a relation");
    p.relation = kRuleRelations[relation];
    if (variable == kVTime || variable == kVClockTime) {
      // The sixth field is a unit only for the system, whose relation is at 3. "CLOCKTIME >= 8 PM"
      // gives 20 hours, and the number stored is 72000 s.
      double h = InpHours(tok_[relationAt + 1], n == 6 && relationAt == 3 ? tok_[5] : std::string_view());
      if (h < 0) Fail(r.label, "", Quoted(tok_[relationAt + 1]) + " is not a time");
      p.value = tok_[relationAt + 1];
      p.number = h * 3600;
    } else {
      std::string_view v = tok_[n - 1];
      p.value = v;
      // With a status word only the text is kept and the number is left at its initial value;
      // anything else must be a number.
      if (FindMatch(v, kRuleValues) <= 0) {
        if (!ToNumber(v, p.number)) Fail(r.label, "", Quoted(v) + " is not a number");
        // Filling and draining times are given in hours and stored in seconds like the other
        // times: 4.5 becomes 16200.
        if (variable == kVFillTime || variable == kVDrainTime) p.number *= 3600;
      }
    }
    r.premises.push_back(std::move(p));
  }

  void Action() {
    InpRule& r = m_.rules.back();
    if (tok_.size() != 6) Fail(r.label, "", "an action reads THEN LINK id STATUS/SETTING IS value");
    InpAction a;
    a.link = tok_[2];
    a.what = tok_[3];
    a.line = line_;
    int value = FindMatch(tok_[5], kRuleValues);
    if (value > 0) {
      // A number of 0 or more leaves the action active with that setting for now. ResolveRules
      // turns it into open or closed where the link proves to be a pipe.
      a.status = value == 1 ? InpStatus::kOpen : value == 2 ? InpStatus::kClosed : InpStatus::kActive;
    } else if (!ToNumber(tok_[5], a.setting) || a.setting < 0) {
      Fail(r.label, "", Quoted(tok_[5]) + " is not a status or a setting of 0 or more");
    } else {
      a.status = InpStatus::kActive;
    }
    auto& actions = ruleState_ == kThen ? r.thenActions : r.elseActions;
    // The place in the list is taken before the action is added to it, and so is the one it gets.
    ruleNames_.push_back({tok_[2], RuleName::kAction, line_, static_cast<std::int32_t>(m_.rules.size() - 1),
                          static_cast<std::int32_t>(actions.size()), ruleState_ != kThen});
    actions.push_back(std::move(a));
  }

  void Option() {
    // The number of fields after the keyword. Most options given without a value are passed over
    // and keep their default.
    std::size_t n = tok_.size() - 1;
    InpOptions& o = m_.options;
    std::string_view key = tok_[0];
    // Returns the place of the word in words, which callers cast to an enum or compare, so each
    // list has to be in the order its caller expects. An unknown word fails with the whole list in
    // the message.
    auto choice = [&](std::span<const std::string_view> words, std::size_t i, std::string_view field) {
      int c = FindMatch(tok_[i], words);
      if (c < 0) {
        std::string list;
        for (std::string_view w : words) list += (list.empty() ? "" : ", ") + std::string(w);
        Fail(key, field, Quoted(tok_[i]) + " is not one of " + list);
      }
      return c;
    };
    if (Match(key, "UNIT")) {
      if (n < 1) return;
      // SI is not looked up among the flow units but taken as kLps.
      if (Match(tok_[1], "SI"))
        o.flowUnits = InpFlowUnits::kLps;
      else
        o.flowUnits = static_cast<InpFlowUnits>(choice(kInpFlowUnitWords, 1, "units"));
      return;
    }
    // PRESSURE names a unit, but PRESSURE EXPONENT has a number and must be let through to
    // NumberOption.
    if (Match(key, "PRESSURE") && !(n >= 1 && Match(tok_[1], "EXP"))) {
      if (n < 1) return;
      o.pressureUnits = static_cast<InpPressureUnits>(choice(kInpPressureUnitWords, 1, "units"));
      return;
    }
    if (Match(key, "HEADL")) {
      if (n < 1) return;
      o.headLoss = static_cast<InpHeadLoss>(choice(kInpHeadLossWords, 1, "formula"));
      return;
    }
    if (Match(key, "HYDR")) {
      if (n < 2) return;
      static constexpr std::string_view words[] = {"USE", "SAVE"};
      choice(words, 1, "file");
      o.hydraulicsFile = tok_[2];
      Warn("a hydraulics file is neither read nor written; the solution is worked out");
      return;
    }
    if (Match(key, "QUAL")) {
      if (n < 1) return;
      o.quality = tok_[1];
      if (Match(tok_[1], "TRACE")) {
        // The node may not have been read yet, so its name is only stored; Resolve checks that it
        // exists.
        if (n < 2) Fail(key, "trace node", "missing");
        o.traceNode = tok_[2];
      }
      if (!Match(tok_[1], "NONE")) Warn("water quality is not analysed");
      return;
    }
    if (Match(key, "MAP")) {
      if (n >= 1) o.mapFile = tok_[1];
      return;
    }
    if (Match(key, "VERI")) return;
    if (Match(key, "UNBA")) {
      if (n < 1) return;
      if (Match(tok_[1], "STOP")) {
        // The sign tells the two apart: -1 to stop, 0 or more for the number of extra trials to
        // continue with. That number is held to 1000000000 so that it fits an int.
        o.unbalancedExtraTrials = -1;
      } else if (Match(tok_[1], "CONT")) {
        o.unbalancedExtraTrials = n >= 2 ? static_cast<int>(std::clamp(LeadingLong(tok_[2]), 0L, 1000000000L)) : 0;
      } else {
        Fail(key, "", Quoted(tok_[1]) + " is neither STOP nor CONTINUE");
      }
      return;
    }
    if (Match(key, "PATT")) {
      // Only the name is kept. Resolve looks it up, and a name of no pattern means that there is
      // no default rather than an error.
      if (n >= 1) o.defaultPattern = tok_[1];
      return;
    }
    // DEMAND MODEL and BACKFLOW ALLOWED are choices; DEMAND MULTIPLIER a
    // number. The reference solver passes over either without a value.
    if (Match(key, "DEMAND")) {
      if (n < 2) return;
      // Any other second word, such as MULTIPLIER, falls through to NumberOption, which reads the
      // number after it.
      if (Match(tok_[1], "MODEL")) {
        static constexpr std::string_view words[] = {"DDA", "PDA"};
        o.demandModel = static_cast<InpDemandModel>(choice(words, 2, "model"));
        return;
      }
    } else if (Match(key, "BACK")) {
      if (n < 2) return;
      if (Match(tok_[1], "ALLOW")) {
        static constexpr std::string_view words[] = {"NO", "YES"};
        o.emitterBackflow = choice(words, 2, "allowed") == 1;
        return;
      }
    }
    NumberOption(n);
  }

  void NumberOption(std::size_t n) {
    InpOptions& o = m_.options;
    std::string_view key = tok_[0];
    if (Match(key, "SEGM")) return;
    // Where the value stands: at 1 after a keyword of one word, at 2 after one of two, such as
    // "EMITTER EXPONENT 0.5" or "MINIMUM PRESSURE 20".
    std::size_t at = 1;
    // SPECIFIC GRAVITY is known, as EPANET knows it, by its first four letters.
    const std::string_view specificGravity = std::string_view("SPECIFIC").substr(0, 4);
    for (std::string_view two : {specificGravity, std::string_view("EMIT"), std::string_view("DEMAND"),
                                 std::string_view("MINI"), std::string_view("REQ"), std::string_view("PRESSURE"),
                                 std::string_view("PREC")})
      if (Match(key, two)) at = 2;
    if (n < at) return;
    double y = Number(at, "value");
    auto atLeastZero = [&] {
      if (y < 0) Fail(key, "", Quoted(tok_[at]) + " is below 0");
    };
    // The options down to PRESSURE EXPONENT return before the test for a value above 0, since they
    // may be 0; DAMPLIMIT is taken with any sign. An option that must be positive belongs below
    // that test.
    if (Match(key, "TOLER")) {
      atLeastZero();
      o.qualityTolerance = y;
      return;
    }
    if (Match(key, "DIFF")) {
      atLeastZero();
      o.diffusivity = y;
      o.hasDiffusivity = true;
      return;
    }
    if (Match(key, "DAMPLIMIT")) {
      o.dampLimit = y;
      return;
    }
    if (Match(key, "FLOWCHANGE")) {
      atLeastZero();
      o.flowChange = y;
      return;
    }
    if (Match(key, "HEADERROR")) {
      atLeastZero();
      o.headError = y;
      return;
    }
    if (Match(key, "MINI")) {
      atLeastZero();
      // A required pressure still equal to the gap is taken as not yet given and moves along with
      // the minimum: 5 makes it 5.1. One that was given stays, and a minimum too close to it is
      // refused, as 19.95 would be under 20.
      if (o.requiredPressure == kMinPressureGap)
        o.requiredPressure = y + kMinPressureGap;
      else if (o.requiredPressure - y < kMinPressureGap)
        Fail(key, "", "the minimum pressure is not 0.1 below the required pressure");
      o.minimumPressure = y;
      return;
    }
    if (Match(key, "REQ")) {
      atLeastZero();
      // Compared with the minimum known so far. If the minimum comes later, its own branch makes
      // the comparison, so the two options may stand in either order.
      if (y - o.minimumPressure < kMinPressureGap)
        Fail(key, "", "the required pressure is not 0.1 above the minimum pressure");
      o.requiredPressure = y;
      return;
    }
    if (Match(key, "PRESSURE")) {
      atLeastZero();
      o.pressureExponent = y;
      return;
    }
    if (y <= 0) Fail(key, "", Quoted(tok_[at]) + " is not above 0");
    if (Match(key, "VISC")) {
      o.viscosity = y;
      // The flag records that the file gave a viscosity, which the value alone could not show if
      // it equals the default.
      o.hasViscosity = true;
    } else if (Match(key, specificGravity))
      o.specificGravity = y;
    else if (Match(key, "TRIAL"))
      o.trials = static_cast<int>(std::min(y, 1E9));
    else if (Match(key, "ACCU"))
      o.accuracy = std::clamp(y, 1E-5, 1E-1);
    else if (Match(key, "HTOL"))
      o.htol = y;
    else if (Match(key, "QTOL"))
      o.qtol = y;
    else if (Match(key, "RQTOL")) {
      if (y >= 1) Fail(key, "", Quoted(tok_[at]) + " is not below 1");
      o.rqtol = y;
    } else if (Match(key, "CHECKFREQ"))
      o.checkFrequency = static_cast<int>(std::min(y, 1E9));
    else if (Match(key, "MAXCHECK"))
      o.maxCheck = static_cast<int>(std::min(y, 1E9));
    else if (Match(key, "EMIT"))
      o.emitterExponent = y;
    else if (Match(key, "DEMAND"))
      o.demandMultiplier = y;
    else
      Fail(key, "", Quoted(key) + " is not an option");
  }

  void Time() {
    // The value is the last field, or the last two when the last is a unit, however many words the
    // keyword has.
    std::size_t n = tok_.size() - 1;
    std::string_view key = tok_[0];
    if (n < 1) Fail(key, "", "missing its value");
    if (Match(key, "STAT")) {
      // Only checked here; the line itself is kept as text by ReadLine.
      static constexpr std::string_view words[] = {"NONE", "NO", "AVERAGE", "MINIMUM", "MAXIMUM", "RANGE"};
      if (FindMatch(tok_[n], words) < 0)
        Fail(key, "", Quoted(tok_[n]) + " is not NONE, AVERAGE, MINIMUM, MAXIMUM or RANGE");
      return;
    }
    double y;
    // Three readings are tried in turn: a plain number of hours, a time such as 1:30, then the
    // last two fields as number and unit. "30 MIN" fails the first two and gives 0.5 hours, so
    // 1800 s.
    if (!ToNumber(tok_[n], y)) {
      y = InpHours(tok_[n], "");
      if (y < 0) y = InpHours(tok_[n - 1], tok_[n]);
      if (y < 0)
        Fail(key, "",
             Quoted(std::string(tok_[n - 1]) + " " + std::string(tok_[n])) +
                 " is not a time EPANET reads");
    }
    if (!(std::fabs(y) < 1E9)) Fail(key, "", Quoted(tok_[n]) + " is out of range");
    // Rounded to the nearest second, because hours worked out from minutes and seconds may fall
    // just short of a whole one.
    long t = static_cast<long>(3600.0 * y + 0.5);
    InpTimes& times = m_.times;
    if (Match(key, "DURA"))
      times.duration = t;
    else if (Match(key, "HYDR"))
      times.hydraulicStep = t;
    else if (Match(key, "QUAL") || Match(key, "RULE") || Match(key, "MINI"))
      return;
    else if (Match(key, "PATT")) {
      // PATTERN TIMESTEP and PATTERN START share their first word, so the second tells which is
      // meant.
      if (Match(tok_[1], "TIME"))
        times.patternStep = t;
      else if (Match(tok_[1], "STAR"))
        times.patternStart = t;
      else
        Fail(key, "", Quoted(tok_[1]) + " is neither TIMESTEP nor START");
    } else if (Match(key, "REPO")) {
      if (!Match(tok_[1], "TIME") && !Match(tok_[1], "STAR"))
        Fail(key, "", Quoted(tok_[1]) + " is neither TIMESTEP nor START");
    } else if (Match(key, "STAR")) {
      times.startClock = t % kSecondsPerDay;
    } else {
      Fail(key, "", Quoted(key) + " is not a time option");
    }
  }

  // Resolution -------------------------------------------------------------

  InpNodeRef FindNode(std::string_view name, std::int32_t line, InpSection section, std::string_view id,
                      std::string_view field) {
    // The line given is that of the use, not of the node. A node defined below it is accepted, and
    // the warning is given once for the file.
    int at = nodeIndex_.Find(name);
    if (at < 0) FailAt(line, section, id, field, "node " + Quoted(name) + " is not defined");
    if (m_.Node(nodes_[at]).line > line && !warnedForward_) {
      warnedForward_ = true;
      WarnAt(line, section,
             "node " + std::string(name) +
                 " is defined further on, which EPANET refuses; read as if before");
    }
    return nodes_[at];
  }

  int FindPattern(std::string_view name, std::int32_t line, InpSection section, std::string_view id) {
    int at = patternIndex_.Find(name);
    if (at < 0) FailAt(line, section, id, "pattern", "pattern " + Quoted(name) + " is not in [PATTERNS]");
    return at;
  }
  int FindCurve(std::string_view name, std::int32_t line, InpSection section, std::string_view id, InpCurveType type) {
    int at = curveIndex_.Find(name);
    if (at < 0) FailAt(line, section, id, "curve", "curve " + Quoted(name) + " is not in [CURVES]");
    // The use decides the type and replaces one named in [CURVES]. Where a curve has several uses,
    // the last one resolved stands.
    m_.curves[at].type = type;
    return at;
  }

  // Works for the pipes, pumps and valves alike, as each table's records have ends, a line and an
  // ID. The first unknown node throws and ends the read.
  void ResolveEnds(std::vector<LinkEnds>& ends, auto& links, InpSection section) {
    for (const LinkEnds& e : ends) {
      auto& l = links[e.link];
      l.from = FindNode(e.from, l.line, section, l.id, "start node");
      l.to = FindNode(e.to, l.line, section, l.id, "end node");
    }
    // Swapping with an empty vector releases the memory, which clear() would keep. The other lists
    // are given back in the same way once used.
    std::vector<LinkEnds>().swap(ends);
  }

  // The order counts. Link ends come first, as the valve check reads them; curves must be known
  // before tank levels are held against them; and junction patterns go in before ResolveDemands,
  // which would otherwise have its own patterns overwritten by those of the [JUNCTIONS] lines.
  void Resolve() {
    ResolveEnds(pipeEnds_, m_.pipes, InpSection::kPipes);
    ResolveEnds(pumpEnds_, m_.pumps, InpSection::kPumps);
    ResolveEnds(valveEnds_, m_.valves, InpSection::kValves);
    for (const NameUse& u : uses_) {
      switch (u.what) {
        case NameUse::kJunctionPattern: {
          InpDemand& d = m_.demands[u.record];
          d.pattern = FindPattern(u.name, u.line, InpSection::kJunctions, m_.junctions[d.junction].id);
          break;
        }
        case NameUse::kReservoirPattern: {
          InpReservoir& r = m_.reservoirs[u.record];
          r.headPattern = FindPattern(u.name, u.line, InpSection::kReservoirs, r.id);
          break;
        }
        case NameUse::kTankCurve: {
          InpTank& t = m_.tanks[u.record];
          t.volumeCurve = FindCurve(u.name, u.line, InpSection::kTanks, t.id, InpCurveType::kVolume);
          break;
        }
        case NameUse::kPumpCurve: {
          InpPump& p = m_.pumps[u.record];
          p.headCurve = FindCurve(u.name, u.line, InpSection::kPumps, p.id, InpCurveType::kPump);
          break;
        }
        case NameUse::kPumpPattern: {
          InpPump& p = m_.pumps[u.record];
          p.speedPattern = FindPattern(u.name, u.line, InpSection::kPumps, p.id);
          break;
        }
        case NameUse::kValveCurve: {
          InpValve& v = m_.valves[u.record];
          v.lossCurve = FindCurve(u.name, u.line, InpSection::kValves, v.id,
                                  v.type == InpValveType::kGpv ? InpCurveType::kHeadLoss : InpCurveType::kValve);
          break;
        }
      }
    }
    std::vector<NameUse>().swap(uses_);
    for (const InpPattern& p : m_.patterns)
      if (p.multipliers.empty()) FailAt(p.line, InpSection::kPatterns, p.id, "", "a pattern without multipliers");
    for (const InpTank& t : m_.tanks) {
      if (t.volumeCurve == kInpNoCurve) continue;
      const auto& pts = m_.curves[t.volumeCurve].points;
      // The margin of a millionth allows for rounding in levels meant to meet an end of the curve.
      // The points rise in x, so the first and last are its limits.
      if (t.minimumLevel < pts.front().first - 1E-6 || t.maximumLevel > pts.back().first + 1E-6)
        FailAt(t.line, InpSection::kTanks, t.id, "volume curve", "the levels reach beyond the volume curve");
    }
    ResolveDemands();
    ResolveEmitters();
    ResolveValveConnections();
    ResolveStatus();
    ResolveControls();
    ResolveRules();
    ResolvePoints();
    if (!m_.options.traceNode.empty() && nodeIndex_.Find(m_.options.traceNode) < 0)
      FailAt(0, InpSection::kOptions, "QUALITY", "trace node",
             "node " + Quoted(m_.options.traceNode) + " is not defined");
    m_.defaultPattern = kInpNoPattern;
    // The default pattern is optional: if no pattern has its name the model goes without one,
    // unlike the names looked up by FindPattern, which must exist.
    if (int at = patternIndex_.Find(m_.options.defaultPattern); at >= 0) m_.defaultPattern = at;
    if (m_.times.duration > 0)
      WarnAt(0, InpSection::kTimes, "only time 0 is solved; the later times the file asks for are kept");
  }

  void ResolveDemands() {
    for (const DemandLine& l : demandLines_) {
      InpNodeRef r = FindNode(l.node, l.line, InpSection::kDemands, l.node, "node");
      if (r.kind != InpNodeKind::kJunction) {
        WarnAt(
            l.line, InpSection::kDemands,
            "a demand at reservoir or tank " + std::string(l.node) + " is ignored, as EPANET ignores it");
        continue;
      }
      // The first [DEMANDS] line of a junction replaces its [JUNCTIONS]
      // demand; the next ones add categories.
      std::int32_t& first = junctionDemand_[r.index];
      std::size_t at;
      if (first >= 0) {
        at = static_cast<std::size_t>(first);
        first = -1;
        m_.demands[at].line = l.line;
      } else {
        at = m_.demands.size();
        m_.demands.push_back({r.index, 0, kInpNoPattern, {}, l.line});
      }
      InpDemand& d = m_.demands[at];
      d.base = l.base;
      // Cleared first, since a replaced record may still have the pattern of its [JUNCTIONS] line.
      d.pattern = kInpNoPattern;
      d.category = l.comment;
      if (!l.pattern.empty()) d.pattern = FindPattern(l.pattern, l.line, InpSection::kDemands, l.node);
    }
    std::vector<DemandLine>().swap(demandLines_);
  }

  void ResolveEmitters() {
    for (const EmitterLine& e : emitters_) {
      InpNodeRef r = FindNode(e.node, e.line, InpSection::kEmitters, e.node, "node");
      if (r.kind != InpNodeKind::kJunction) {
        WarnAt(e.line, InpSection::kEmitters,
               "an emitter at reservoir or tank " + std::string(e.node) +
                   " is ignored, as EPANET ignores it");
        continue;
      }
      // Assigned, not added: the last line for a junction stands.
      m_.junctions[r.index].emitterCoefficient = e.k;
    }
  }

  // The reference solver's rules for pressure and flow control valves: not
  // beside a reservoir or tank, and no two that would fight over one node.
  // Each valve is held against the valves at its own two nodes only.
  void ResolveValveConnections() {
    // Chains the valve ends at each junction without a list for each: valve i has the slots 2i and
    // 2i + 1, firstAt gives the latest slot at a junction and next the one before it, -1 ending
    // the chain. Slot 7 is thus the end node of valve 3, and k / 2 leads back to the valve.
    std::vector<std::int32_t> firstAt(m_.junctions.size(), -1), next(2 * m_.valves.size(), -1);
    auto controlling = [](InpValveType t) {
      return t == InpValveType::kPrv || t == InpValveType::kPsv || t == InpValveType::kFcv;
    };
    auto same = [](InpNodeRef a, InpNodeRef b) { return a.kind == b.kind && a.index == b.index; };
    for (std::size_t i = 0; i < m_.valves.size(); ++i) {
      const InpValve& v = m_.valves[i];
      if (!controlling(v.type)) continue;
      // Also keeps the indexing below within bounds: firstAt has one entry for each junction, and
      // from here on both ends are junctions.
      if (v.from.kind != InpNodeKind::kJunction || v.to.kind != InpNodeKind::kJunction)
        FailAt(v.line, InpSection::kValves, v.id, v.from.kind != InpNodeKind::kJunction ? "start node" : "end node",
               "a PRV, PSV or FCV cannot join a reservoir or tank");
      for (int end = 0; end < 2; ++end) {
        std::int32_t node = end == 0 ? v.from.index : v.to.index;
        for (std::int32_t k = firstAt[node]; k >= 0; k = next[k]) {
          const InpValve& w = m_.valves[k / 2];
          // Valve a came earlier in the file than b. The mixed pairs are therefore listed in both
          // orders: a PRV whose end node is the start node of a PSV is caught whichever of them
          // was read first.
          InpValveType a = w.type, b = v.type;
          InpNodeRef a1 = w.from, a2 = w.to, b1 = v.from, b2 = v.to;
          bool clash =
              (a == InpValveType::kPrv && b == InpValveType::kPrv && (same(a2, b2) || same(a2, b1) || same(a1, b2))) ||
              (a == InpValveType::kPsv && b == InpValveType::kPsv && (same(a1, b1) || same(a1, b2) || same(a2, b1))) ||
              (a == InpValveType::kPsv && b == InpValveType::kPrv && same(a1, b2)) ||
              (a == InpValveType::kPrv && b == InpValveType::kPsv && same(a2, b1)) ||
              (a == InpValveType::kFcv && b == InpValveType::kPsv && same(a2, b1)) ||
              (a == InpValveType::kFcv && b == InpValveType::kPrv && same(a1, b2)) ||
              (a == InpValveType::kPsv && b == InpValveType::kFcv && same(a1, b2)) ||
              (a == InpValveType::kPrv && b == InpValveType::kFcv && same(a2, b1));
          if (clash)
            FailAt(v.line, InpSection::kValves, v.id, "",
                   "it and valve " + w.id + " (line " + std::to_string(w.line) + ") control the same node");
        }
      }
      // The valve's own ends are entered only after it has been compared, so that it never meets
      // itself.
      for (int end = 0; end < 2; ++end) {
        std::int32_t node = end == 0 ? v.from.index : v.to.index;
        auto slot = static_cast<std::int32_t>(2 * i + end);
        next[slot] = firstAt[node];
        firstAt[node] = slot;
      }
    }
  }

  // Applies a [STATUS] line to link k as the reference solver does.
  void ApplyStatus(InpLinkRef k, const StatusLine& s) {
    InpLink* link = nullptr;
    switch (k.kind) {
      case InpLinkKind::kPipe: {
        InpPipe& p = m_.pipes[k.index];
        if (p.checkValve) return;  // a check valve's status is its own
        link = &p;
        // A number leaves a pipe's status as it is; only OPEN and CLOSED change it.
        if (s.status != InpStatus::kActive) p.status = s.status;
        break;
      }
      case InpLinkKind::kPump: {
        InpPump& p = m_.pumps[k.index];
        link = &p;
        // A pump's status and speed are kept in agreement: OPEN is speed 1, even where [PUMPS]
        // gave another, CLOSED is speed 0, and a number is the speed itself, with 0 meaning
        // closed.
        if (s.status == InpStatus::kActive)
          p.speed = s.number;
        else
          p.speed = s.status == InpStatus::kOpen ? 1.0 : 0.0;
        p.status = p.speed == 0 ? InpStatus::kClosed : InpStatus::kOpen;
        break;
      }
      case InpLinkKind::kValve: {
        InpValve& v = m_.valves[k.index];
        link = &v;
        if (v.type == InpValveType::kGpv) {
          if (s.status != InpStatus::kActive) v.status = s.status;
        } else {
          // A number becomes the setting and makes the valve active. OPEN or CLOSED fixes the
          // valve and leaves its setting in place.
          if (s.status == InpStatus::kActive) v.setting = s.number;
          v.status = s.status;
        }
        break;
      }
    }
    link->statusLine = s.line;
  }

  void ResolveStatus() {
    for (const StatusLine& s : statusLines_) {
      if (s.last.empty()) {
        int at = linkIndex_.Find(s.first);
        if (at < 0) FailAt(s.line, InpSection::kStatus, s.first, "", "link " + Quoted(s.first) + " is not defined");
        InpLinkRef k = links_[at];
        // Naming a check valve by itself is an error, whereas a range that happens to include one
        // passes over it in ApplyStatus.
        if (k.kind == InpLinkKind::kPipe && m_.pipes[k.index].checkValve)
          FailAt(s.line, InpSection::kStatus, s.first, "status", "the status of a check valve cannot be set");
        if (k.kind == InpLinkKind::kValve && m_.valves[k.index].type == InpValveType::kGpv &&
            s.status == InpStatus::kActive)
          FailAt(s.line, InpSection::kStatus, s.first, "setting", "a GPV takes OPEN or CLOSED only");
        ApplyStatus(k, s);
        continue;
      }
      // A range of links: by number when both ends are numbers, else by
      // their IDs in byte order; check valves are left as they are.
      long lo = LeadingLong(s.first), hi = LeadingLong(s.last);
      for (InpLinkRef k : links_) {
        const InpLink& l = m_.Link(k);
        bool in;
        // From 10 to 20 also takes in the link 15A, whose leading number is 15. From P1 to P9 the
        // texts are compared, so P10 is in the range, as its second character lies between 1 and
        // 9.
        if (lo > 0 && hi > 0) {
          long id = LeadingLong(l.id);
          in = id >= lo && id <= hi;
        } else {
          in = s.first <= std::string_view(l.id) && s.last >= std::string_view(l.id);
        }
        if (in) ApplyStatus(k, s);
      }
    }
  }

  void ResolveControls() {
    for (const ControlLine& l : controlLines_) {
      InpControl& c = m_.controls[l.control];
      int at = linkIndex_.Find(l.link);
      if (at < 0) FailAt(c.line, InpSection::kControls, l.link, "", "link " + Quoted(l.link) + " is not defined");
      c.link = links_[at];
      if (c.link.kind == InpLinkKind::kPipe && m_.pipes[c.link.index].checkValve)
        FailAt(c.line, InpSection::kControls, l.link, "", "a check valve cannot be controlled");
      bool gpv = c.link.kind == InpLinkKind::kValve && m_.valves[c.link.index].type == InpValveType::kGpv;
      if (gpv && c.hasSetting)
        FailAt(c.line, InpSection::kControls, l.link, "setting", "a GPV takes OPEN or CLOSED only");
      // Gives pipes and pumps both forms of their state. A number of 0 means closed and any other
      // open; a pump's OPEN or CLOSED also becomes a speed of 1 or 0. A valve keeps just what the
      // line gave, since 0 may be a true setting for it.
      if (c.link.kind != InpLinkKind::kValve) {
        if (c.hasSetting && c.setting < 0)
          FailAt(c.line, InpSection::kControls, l.link, "setting", "a setting below 0");
        if (c.hasSetting) c.status = c.setting == 0 ? InpStatus::kClosed : InpStatus::kOpen;
        if (c.link.kind == InpLinkKind::kPump && !c.hasSetting) {
          c.setting = c.status == InpStatus::kOpen ? 1.0 : 0.0;
          c.hasSetting = true;
        }
      }
      // The name is empty for controls by time, whose node stays unset.
      if (!l.node.empty()) c.node = FindNode(l.node, c.line, InpSection::kControls, l.link, "node");
    }
    std::vector<ControlLine>().swap(controlLines_);
  }

  void ResolveRules() {
    for (const RuleName& r : ruleNames_) {
      if (r.what == RuleName::kNode || r.what == RuleName::kTank) {
        int at = nodeIndex_.Find(r.name);
        if (at < 0) FailAt(r.line, InpSection::kRules, r.name, "", "node " + Quoted(r.name) + " is not defined");
        // Only junctions are turned away; a reservoir passes like a tank.
        if (r.what == RuleName::kTank && nodes_[at].kind == InpNodeKind::kJunction)
          FailAt(r.line, InpSection::kRules, r.name, "", "FILLTIME and DRAINTIME are for tanks");
        continue;
      }
      int at = linkIndex_.Find(r.name);
      if (at < 0) FailAt(r.line, InpSection::kRules, r.name, "", "link " + Quoted(r.name) + " is not defined");
      if (r.what != RuleName::kAction) continue;
      InpLinkRef k = links_[at];
      // The action is reached by its rule and its place in the list, since pointers taken while
      // reading would not have survived the growth of the tables.
      InpAction& a = (r.elseAction ? m_.rules[r.rule].elseActions : m_.rules[r.rule].thenActions)[r.action];
      if (k.kind == InpLinkKind::kPipe && m_.pipes[k.index].checkValve)
        FailAt(r.line, InpSection::kRules, r.name, "", "a check valve cannot be controlled");
      // OPEN and CLOSED suit any link that can be controlled, so only an active action, with a
      // setting or the word ACTIVE, needs the checks below.
      if (a.status != InpStatus::kActive) continue;
      if (k.kind == InpLinkKind::kValve && m_.valves[k.index].type == InpValveType::kGpv)
        FailAt(r.line, InpSection::kRules, r.name, "setting", "a GPV takes OPEN or CLOSED only");
      // A pipe's setting is a status: 0 closed, any other open.
      if (k.kind == InpLinkKind::kPipe) a.status = a.setting == 0 ? InpStatus::kClosed : InpStatus::kOpen;
    }
    std::vector<RuleName>().swap(ruleNames_);
  }

  // The positions and vertices of nodes and links read after them.
  void ResolvePoints() {
    // In file order, so that a node's last position stands. An unknown name only warns, as the map
    // has no part in the hydraulics.
    for (const PointLine& p : coordinates_) {
      if (int at = nodeIndex_.Find(p.id); at >= 0)
        Place(at, p);
      else
        WarnAt(p.line, InpSection::kCoordinates,
               "node " + std::string(p.id) + " is not defined; its position is ignored");
    }
    for (const PointLine& p : vertices_) {
      if (int at = linkIndex_.Find(p.id); at >= 0)
        Bend(at, p);
      else
        WarnAt(p.line, InpSection::kVertices, "link " + std::string(p.id) + " is not defined; its vertex is ignored");
    }
  }

  // Not owned. The tokens, the pending names and the names given to the indexes all point into it.
  std::string_view text_;
  InpModel m_;
  InpSection section_ = InpSection::kTitle;
  bool inSection_ = false, anySection_ = false;
  // The line being read, counted from 1; 0 stands for the file as a whole.
  std::int32_t line_ = 0;
  std::vector<std::string_view> tok_;
  std::string_view comment_, lineComment_;
  std::uint64_t warnedSections_ = 0;
  bool warnedLongLine_ = false, warnedManyFields_ = false, warnedOutside_ = false, warnedForward_ = false,
       warnedRules_ = false;
  // The state of the rule being read, as a RuleWord. Its initial value is never acted on, because
  // clauses before the first RULE are refused.
  int ruleState_ = kPriority;

  // Each gives the place of a name: in nodes_ and links_ for the first two, directly in the
  // model's patterns and curves for the others.
  NameIndex nodeIndex_, linkIndex_, patternIndex_, curveIndex_;
  // All nodes in the order they were read, whatever their kind; each entry leads to the record in
  // its kind's table.
  std::vector<InpNodeRef> nodes_;
  std::vector<InpLinkRef> links_;
  std::vector<std::int32_t> junctionDemand_;  // per junction: its [JUNCTIONS] demand, -1 once replaced
  std::vector<LinkEnds> pipeEnds_, pumpEnds_, valveEnds_;
  std::vector<NameUse> uses_;
  std::vector<DemandLine> demandLines_;
  std::vector<EmitterLine> emitters_;
  std::vector<StatusLine> statusLines_;
  std::vector<ControlLine> controlLines_;
  std::vector<RuleName> ruleNames_;
  std::vector<PointLine> coordinates_, vertices_;
};

std::string ErrorText(std::int32_t line, std::string_view section, std::string_view id, std::string_view field,
                      std::string_view problem) {
  std::string s;
  if (line > 0) s = "line " + std::to_string(line);
  auto part = [&](std::string_view p, std::string_view sep) {
    if (p.empty()) return;
    if (!s.empty()) s += sep;
    s += p;
  };
  part(section, ", ");
  // An ID follows its section after a blank, as its name, but follows a bare line number after a
  // comma.
  part(id, section.empty() ? ", " : " ");
  part(field, ", ");
  s += s.empty() ? "" : ": ";
  s += problem;
  return s;
}

}  // namespace

// The base class is initialised before the members, so ErrorText still sees the strings whole; the
// moves into the members come after it.
InpReadError::InpReadError(std::int32_t line, std::string section, std::string id, std::string field,
                           std::string problem)
    : std::runtime_error(ErrorText(line, section, id, field, problem)),
      line(line),
      section(std::move(section)),
      id(std::move(id)),
      field(std::move(field)),
      problem(std::move(problem)) {}

InpModel ReadInp(std::string_view text) { return Reader(text).Read(); }

// Looks no further than the first line that is neither blank nor a comment, which must be a known
// heading. It is stricter than the reader, which passes over text before the first heading with a
// warning. An empty text is not an INP file.
bool LooksLikeInp(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(at, end - at);
    at = end + 1;
    std::size_t i = 0;
    while (i < line.size() && IsSeparator(line[i])) ++i;
    if (i == line.size() || line[i] == ';') continue;
    return FindMatch(line.substr(i), kInpSectionNames) >= 0;
  }
  return false;
}

// Gives hours, or a negative number when the text is no time; callers test for below 0. "1:30"
// gives 1.5, "90" with MIN gives 1.5, and "12:30" with AM gives 0.5.
double InpHours(std::string_view time, std::string_view units) {
  // Up to three parts between colons (hours, minutes, seconds); empty parts
  // are passed over, as the reference solver's tokenizing does.
  double y[3] = {0, 0, 0};
  int n = 0;
  std::size_t at = 0;
  // Equality is allowed so that the part after a last colon, or an empty text, is still looked at;
  // both are empty parts and passed over. The search then moves past the end and the loop stops.
  while (at <= time.size()) {
    std::size_t end = time.find(':', at);
    if (end == std::string_view::npos) end = time.size();
    std::string_view part = time.substr(at, end - at);
    at = end + 1;
    if (part.empty()) continue;
    // The count is tested before y[n] is used, so a fourth part is refused instead of written
    // beyond the array.
    if (n == 3 || !ToNumber(part, y[n])) return -1;
    ++n;
  }
  if (n == 0) return -1;
  // Seconds, minutes, hours and days go with a single number only. "1:30" with MIN matches neither
  // AM nor PM further down and ends as no time.
  if (n == 1) {
    if (units.empty()) return y[0];
    if (Match(units, "SEC")) return y[0] / 3600.0;
    if (Match(units, "MIN")) return y[0] / 60.0;
    if (Match(units, "HOU")) return y[0];
    if (Match(units, "DAY")) return y[0] * 24.0;
  }
  if (n > 1) y[0] = y[0] + y[1] / 60.0 + y[2] / 3600.0;
  if (units.empty()) return y[0];
  // On the twelve-hour clock 12 AM is hour 0, so 12 is taken off from 12:00 to 12:59; 13 and above
  // are no such times.
  if (Match(units, "AM")) {
    if (y[0] >= 13.0) return -1;
    return y[0] >= 12.0 ? y[0] - 12.0 : y[0];
  }
  if (Match(units, "PM")) {
    if (y[0] >= 13.0) return -1;
    // Noon to 12:59 stays as it is and the other hours gain 12: "7" gives 19, "12:30" gives 12.5.
    return y[0] >= 12.0 ? y[0] : y[0] + 12.0;
  }
  return -1;
}

}  // namespace kalvo
