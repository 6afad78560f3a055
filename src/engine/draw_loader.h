// The drawing, through the module that holds it and Graphviz.
#pragma once

#include <string>

#include "engine/network_run.h"  // CommandFailure
#include "core/network.h"
#include "draw/drawing.h"

namespace kalvo {

// A layout process that ended without its result (memory run out in the
// layout library, most likely): status 2, which the INP export does not
// pass over as it passes over a layout that cannot be made.
struct LayoutProcessFailure : CommandFailure {};

// The SVG of DrawNetwork. The module is looked up beside the object that
// holds the engine (the program, or the Python module), then in the
// program's installed library folder relative to it; one that is missing or of another
// build throws CommandFailure with status 2, a drawing that fails with 1.
// The drawing is made in a child process, so that running out of memory
// inside the layout library (which ends its process) is a message with
// status 2 (LayoutProcessFailure), not the end of the program; the child
// ends with the program. std::bad_alloc in the child is thrown here.
std::string DrawThroughModule(const Network& net, const DrawOptions& options, const std::string& path);

// The layout of the drawing (MapNetwork), for the INP export's map, made
// in a child process as the drawing is.
NetworkMap MapThroughModule(const Network& net, const std::string& path);

}  // namespace kalvo
