// The model compiler: groups the equipment by type and sorts each group by
// name, checks the topology, numbers the nodes (solved nodes first, the
// inlet/outlet nodes last), and builds the end node numbers, item counts and
// node item list the solver works on. It knows no terminal: it reports its
// stages and messages through a CompileReporter, and the screens lay them out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/equipment_types.h"  // ValueFault
#include "core/network.h"

namespace kalvo {

// The steps the compiler announces as it reaches them.
enum class CompileStage {
  kSorting,              // a group of records goes into name order (each time)
  kCountingNodes,        // the distinct node names are being counted
  kAssigningInOutNodes,  // the inlet/outlet nodes take the last numbers
  kAssigningPumpNodes,   // the pump ends are numbered (only when there are pumps)
  kAssigningRemainder,   // the other ends are numbered
  kFormingNodeItems,     // the end numbers and the node item list are built
};

// What a message tells.
enum class CompileEvent {
  kNoData,                 // no equipment
  kEquipCountOutOfRange,   // NumEquip below 0 or beyond the tables
  kUnknownType,            // a record's type code is unknown (name: the item)
  kTypeCountsMismatch,     // the type counters disagree with the records
  kEmptyUpNode,            // a flow item's upstream name is empty (name, type: the item)
  kEmptyDnNode,            // a flow item's downstream name is empty (name, type: the item)
  kNoInOutlets,            // no inlet/outlet
  kInvalidNetwork,         // every node is an inlet/outlet node (name, type: the first
                           // flow item, whose ends both hold one; empty: there is none)
  kTooManyNodes,           // more distinct nodes than the screens hold
  kInOutUpNodeInNetwork,   // an inlet/outlet's upstream node is a network node (name: the item)
  kInOutletsTied,          // two inlet/outlets share a node (name: the node)
  kNodeOneItem,            // a node has only one item end (name: the node)
  kNodeNotJoined,          // a node record no item joins (name: the node); a refusal
                           // when the record has a net flow, which nothing could carry
  kNodeDataError,          // an item has both ends at one node (name: the node)
  kDuplicateItem,          // two equipment records share a name (name: the item)
  kDuplicateNode,          // two node records share a name (name: the node)
  kBadValue,               // a value outside its physical range (name, type, field, fault)
  kCutOffByClosed,         // solved nodes joined to no fixed pressure but through closed items
                           // (name: the first node; more: the nodes; field: the items; count: nodes)
  kNoFixedPressure,        // a part of the network reaches no inlet/outlet (name: its first
                           // nodes; nodes: how many there are)
  kCompiled,               // the model is compiled
};

// How a message bears on the compilation.
enum class MessageKind {
  kRefusal,  // the compilation ends here
  kWarning,  // the compilation goes on
  kDone,     // the model is compiled
};

// One message of the compiler, shown until it is acknowledged.
struct CompileMessage {
  CompileEvent what;
  MessageKind kind;
  std::string_view name{};  // the item or node named, or empty
  Int16 type = kNoType;   // the named item's type, for kEmptyUpNode, kEmptyDnNode and kBadValue
  // kBadValue: the field's words ("DIAMETER") and what is wrong with it.
  // With kNoType the name is a node's, or empty for the liquid's fields.
  std::string_view field{};
  ValueFault fault = ValueFault::kNone;
  bool node = false;  // kBadValue: name is a node record's
  // kNodeOneItem: the node's record has a net flow, so the dead end is a
  // delivery point (or a supply), as the ends of a tree's branches are.
  bool withFlow = false;
  // kCutOffByClosed: the cut-off nodes' names as a list, and how many.
  std::string_view more{};
  int count = 0;
  int nodes = 0;  // kNoFixedPressure: how many nodes reach no inlet/outlet
};

// The event's name in lower case words ("node_one_item"), for the kinds of
// messages a script tells apart.
std::string_view EventKey(CompileEvent what);

// Names joined by ", ", the first ten, then " AND n MORE".
std::string NameList(const std::vector<std::string_view>& names);

// The words of a message: heading, when there is one, on a line of its own;
// then prefix + name + suffix read as one line, and each of more is a line
// of its own after it.
struct MessageWords {
  std::string prefix;
  std::string name;
  std::string suffix;
  std::vector<std::string> more;
  std::string heading{};
};
MessageWords WordsOf(const CompileMessage& m);

// The whole message on one line, nothing cut: the heading and a colon, then
// the other parts joined by blanks.
std::string MessageLine(const CompileMessage& m);

// Where the compiler's stages and messages go: the compile window on screen,
// the command line's list of messages, a recorder in tests. The compiler
// knows nothing of rows or widths.
class CompileReporter {
 public:
  virtual ~CompileReporter() = default;
  virtual void Stage(CompileStage stage) = 0;
  // Shows the message and returns once it is acknowledged.
  virtual void Message(const CompileMessage& m) = 0;
};

enum class CompileOutcome {
  NoData,    // no equipment; nothing changed
  Refused,   // an error was reported; NotCompiled unchanged
  Compiled,  // NotCompiled cleared
};

// Compiles net, reporting through out. On a refusal the model is left as the
// steps completed so far made it; the checks made before grouping (unknown
// type codes, counters that disagree with the records, empty end names,
// duplicate names, values outside their range) change nothing.
// More than maxNodes distinct nodes is refused: the screens hold 100, the
// command line any number.
CompileOutcome CompileModel(Network& net, CompileReporter& out, int maxNodes = kMaxRecords);

}  // namespace kalvo
