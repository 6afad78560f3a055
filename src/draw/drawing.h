// A picture of a compiled network as SVG, laid out and rendered in memory by
// Graphviz's library (neato, stress majorization; no external program).
//
// Every compiled node is a labelled point: solved nodes as circles, the
// fixed-pressure nodes of the inlet/outlets as squares. Every item is a line
// between its nodes, labelled with its name, its type shown by the line and
// the shape of its label (pipe plain, valve dashed in a box, pump heavy in a
// round box, inlet/outlet dotted from a terminal outside the network). A
// legend explains the marks. With a solution each item also carries its flow
// and an arrow in the direction of flow, lines are coloured by |flow| (square-root
// scale) and nodes by gauge pressure (colour-blind-safe viridis and cividis scales,
// legend in gpm and psig), and a run that did not converge says so in the
// title.
#pragma once

#include <stdexcept>
#include <string>

#include "core/network.h"

namespace kalvo {

struct DrawError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct DrawOptions {
  std::string title;       // first line of the title, e.g. the file name
  bool solved = false;     // Flow and NodePress hold a solution (node records in compiled order)
  bool converged = true;   // with solved: whether the run reached its tolerance
  double tolerance = 0;    // with solved: the tolerance of the run, gpm
};

// The SVG bytes of the drawing. net must be compiled (NotCompiled = 0).
// Graphviz's messages are captured, not printed; a layout or render failure
// throws DrawError with Graphviz's text.
std::string DrawNetwork(const Network& net, const DrawOptions& options);

// Colour of t in 0..1 on the viridis and cividis scales, as "#rrggbb".
std::string Viridis(double t);
std::string Cividis(double t);

}  // namespace kalvo
