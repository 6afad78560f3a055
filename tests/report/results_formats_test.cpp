#include "report/results_formats.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/equipment_types.h"
#include "report/listing_lines.h"
#include "support/report_networks.h"

namespace kalvo {
namespace {

TEST(ResultsFormats, EachNameFindsItsWriterTheDefaultFirst) {
  EXPECT_EQ(ResultsFormatNames(), (std::vector<std::string>{"text", "json", "csv"}));
  EXPECT_EQ(ResultsWriterFor("csv").name, "csv");
  // An unknown name falls back to the default format instead of failing.
  EXPECT_EQ(ResultsWriterFor("nothing").name, ResultsOptions{}.format);
  // Only JSON carries a run without a solution.
  for (const ResultsWriter& w : kResultsWriters) EXPECT_EQ(w.withoutSolution, w.name == "json") << w.name;
}

TEST(ResultsFormats, TheTableWritesWhatEachWriterWrites) {
  const auto net = std::make_unique<Network>();
  const RunSummary run{};
  ResultsOptions options;
  options.tables = CsvTables::kNodes;
  // Each call gets a fresh sink, so one format's text never runs into the next.
  auto written = [&](std::string_view format) {
    TextSink sink;
    ResultsWriterFor(format).write(sink, *net, run, options);
    return sink.text;
  };
  EXPECT_EQ(written("text"), ResultsText(*net, options));
  EXPECT_EQ(written("json"), ResultsJson(*net, run, options));
  EXPECT_EQ(written("csv"), ResultsCsv(*net, options));
}

// The small network with names a spreadsheet would take for formulas.
std::unique_ptr<Network> FormulaNamedNetwork() {
  auto net = std::make_unique<Network>(testnet::SmallNetwork());
  const auto rename = [&](const std::string& from, const std::string& to) {
    for (int n = 1; n <= net->Comp.NumCompNodes; ++n) {
      if (net->Comp.NodeTab[n] == from) net->Comp.NodeTab[n] = to;
    }
    for (int j = 1; j <= net->NumEquip; ++j) {
      for (std::string* name : {&net->Equip[j].EName, &net->Equip[j].UpNode, &net->Equip[j].DnNode}) {
        if (*name == from) *name = to;
      }
    }
  };
  rename("A", "=1+2");
  rename("B", "@B");
  rename("C", "\tC");
  rename("PMP1", "+PMP");
  rename("P-10", "-P10");
  rename("V1", "\rV");
  rename("DRAIN", "=D,E");
  return net;
}

TEST(ResultsCsv, TextCellsThatReadAsFormulasAreWrittenAsText) {
  const auto net = FormulaNamedNetwork();
  const std::string csv = ResultsCsv(*net);
  const std::string cells[] = {
      "\r\n'=1+2,10,",                        // =
      "\r\n'@B,12.5,",                        // @
      "\r\n\"'\tC\",8,",                     // a tab: quoted as the control it is
      "\r\n'+PMP,pump,IN,'=1+2,",             // + and the node it joins
      "\r\n'-P10,pipe,'=1+2,'@B,",            // -
      "\r\nP-20,pipe,'@B,\"'\tC\",",         // a '-' inside a name is nothing
      "\r\n\"'\rV\",valve,\"'\tC\",OUT,",    // a carriage return
      "\r\n\"'=D,E\",",                       // a comma as well: quoted after the mark
  };
  for (const std::string& cell : cells) EXPECT_NE(csv.find(cell), std::string::npos) << cell << "\n" << csv;
  // Numbers are never marked: the inlet's negative flow stands as it is.
  EXPECT_NE(csv.find(",-123.456,"), std::string::npos) << csv;
  EXPECT_EQ(csv.find(",'-"), std::string::npos) << csv;
  // The JSON carries the names as they are.
  const std::string json = ResultsJson(*net, RunSummary{true, true, 0.1, "", {}});
  EXPECT_NE(json.find(R"("name": "=1+2")"), std::string::npos);
  EXPECT_NE(json.find(R"("name": "\tC")"), std::string::npos);
  EXPECT_EQ(json.find('\''), std::string::npos);
}

}  // namespace
}  // namespace kalvo

namespace kalvo {
namespace {

// A control valve's status and why in every format: JSON's keys, the CSV's
// last column (only where the network has one), the text's table of
// control valves and its kind's own listing.
TEST(ResultsFormats, ControlValveStatusAndWhyInEveryFormat) {
  const auto plain = std::make_unique<Network>(testnet::SmallNetwork());
  EXPECT_EQ(ResultsCsv(*plain, ResultsOptions{}).find(",why"), std::string::npos);
  EXPECT_EQ(ResultsText(*plain, ResultsOptions{}).find("CONTROL VALVES"), std::string::npos);
  auto net = std::make_unique<Network>(testnet::SmallNetwork());
  int j = 0;
  for (int k = 1; k <= net->NumEquip; ++k) {
    if (net->Equip[k].EName == "V1") j = k;
  }
  ASSERT_GT(j, 0);
  net->Equip[j].EType = kPrv;
  net->Equip[j].D1 = 4;
  net->Equip[j].D2 = 45;
  net->Item[j].Valve = ValveState::kOpen;
  net->Item[j].Why = ValveWhy::kUpstreamBelowSetting;
  RunSummary run;
  run.converged = run.hasResults = true;
  const std::string json = ResultsJson(*net, run, ResultsOptions{});
  EXPECT_NE(json.find("\"status\": \"open\",\n      \"why\": \"upstream pressure below setting\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"setting_psig\": 45"), std::string::npos);
  const std::string csv = ResultsCsv(*net, ResultsOptions{});
  EXPECT_NE(csv.find(",status,why\r\n"), std::string::npos);
  EXPECT_NE(csv.find(",open,upstream pressure below setting\r\n"), std::string::npos) << csv;
  const std::string text = ResultsText(*net, ResultsOptions{});
  EXPECT_NE(text.find("[ PRESSURE REDUCING VALVE RESULTS ]"), std::string::npos);
  EXPECT_EQ(text.find("[ FLOW CONTROL VALVE RESULTS ]"), std::string::npos);
  EXPECT_NE(text.find("V1        prv         45 psig     open        upstream pressure below setting"), std::string::npos) << text;
  // Fixed closed: closed for its fixed status.
  net->Equip[j].Status = ItemStatus::kClosed;
  EXPECT_NE(ResultsCsv(*net, ResultsOptions{}).find(",closed,fixed status\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kalvo

namespace kalvo {
namespace {

// A text listing's cell ends a blank before the next cell's first
// character: a long name neither runs into the number after it nor leaves
// its tail behind that number.
TEST(ListingLine, ALongNameStopsABlankBeforeTheNextCell) {
  struct Case {
    ListingRow row;
    std::string line;
  };
  const std::string pad(19, ' ');
  const Case cases[] = {
      // The inlet/outlet listing: name at 20, flow at 31, node at 46, pressure at 53.
      {{{20, "OUT"}, {31, " 905.7"}, {46, "B"}, {53, " 10"}}, pad + "OUT         905.7         B       10"},
      {{{20, "9 reservoir"}, {31, "-1866.2"}, {46, "9"}, {53, " 0"}}, pad + "9 reservoi -1866.2        9       0"},
      {{{20, "OUTLET12345"}, {31, " 905.7"}, {46, "B2345678901"}, {53, " 10"}},
       pad + "OUTLET12345 905.7         B234567 10"},
      // A short name and the last cell are left whole.
      {{{5, "P1"}, {15, "-4.348480829128221E-002"}}, "    P1        -4.348480829128221E-002"},
  };
  for (const Case& c : cases) EXPECT_EQ(ListingLine(c.row), c.line) << c.row[0].text;
}

}  // namespace
}  // namespace kalvo
