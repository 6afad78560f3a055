// libFuzzer target for the JSON network reader. Any input is either refused
// with a NetworkJsonError or read; a network read is written back and must
// read again to the same records (a pump's curves and data too), positions
// and kept INP sections, and
// nothing else may escape.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "exchange/network_json.h"
#include "core/datafile.h"

// Compares two reads rather than the input with the output: the input gives one network, the JSON
// written from it gives a second, and the two must match. A text laid out differently from the
// writer's own is therefore no fault. Each check aborts at the first difference, with a message
// naming the kind of data that moved.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto net = std::make_unique<kalvo::Network>();
  try {
    kalvo::ReadNetworkJson(text, *net);
  } catch (const kalvo::NetworkJsonError&) {
    // A refusal is a valid end; returning 0 still lets libFuzzer keep the input for the coverage
    // it reached.
    return 0;
  }
  auto again = std::make_unique<kalvo::Network>();
  try {
    // From here a NetworkJsonError is a fault, since the text is the writer's own.
    kalvo::ReadNetworkJson(kalvo::NetworkJson(*net), *again);
  } catch (const kalvo::NetworkJsonError& e) {
    std::fprintf(stderr, "a network read does not read back: %s\n", e.what());
    std::abort();
  }
  // Records count from 1, and the bound is the first network's count.
  for (int j = 1; j <= net->NumEquip; ++j) {
    if (net->Equip[j].Status != again->Equip[j].Status) {
      std::fprintf(stderr, "a status read reads back as another\n");
      std::abort();
    }
    const kalvo::EquipRecord &a = net->Equip[j], &b = again->Equip[j];
    if (a.MinorLossK != b.MinorLossK || a.Fittings != b.Fittings || a.CheckValve != b.CheckValve ||
        a.Fixed != b.Fixed || a.FixedFt != b.FixedFt || a.SurfacePsig != b.SurfacePsig || a.Law != b.Law ||
        a.LawCoef != b.LawCoef) {
      std::fprintf(stderr, "minor losses, a check valve, a tank or a pipe's law read back as others\n");
      std::abort();
    }
    if (a.Pump != b.Pump) {
      std::fprintf(stderr, "a pump's curves, speed, efficiency or NPSH read back as others\n");
      std::abort();
    }
  }
  if (net->Liquid.VaporPsia != again->Liquid.VaporPsia) {
    std::fprintf(stderr, "a vapour pressure reads back as another\n");
    std::abort();
  }
  if (!(net->Demand == again->Demand)) {
    std::fprintf(stderr, "a demand model reads back as another\n");
    std::abort();
  }
  // Compares the remaining stored fields as text, so numbers match to the 16 digits the file
  // keeps: 0.30000000000000004 and 0.3 count as equal here.
  if (kalvo::FormatDataFile(*net) != kalvo::FormatDataFile(*again)) {
    std::fprintf(stderr, "a network read reads back to other records\n");
    std::abort();
  }
  if (net->Positions.node != again->Positions.node || net->Positions.vertices != again->Positions.vertices) {
    std::fprintf(stderr, "a network read reads back to other positions\n");
    std::abort();
  }
  if (net->Source.sections != again->Source.sections) {
    std::fprintf(stderr, "a network read reads back to other INP sections\n");
    std::abort();
  }
  return 0;
}
