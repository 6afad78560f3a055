// The drawing as a module of its own (kalvo-draw.so), loaded only by the
// command that draws: Graphviz and its plugins are some twenty libraries,
// and linked into the program they would be loaded at every start.
#pragma once

#include <cstddef>
#include <string>

#include "core/network.h"
#include "draw/drawing.h"

namespace kalvo {

// What the module offers. The program checks version and networkSize
// before it calls draw, so that a module of another build is refused
// rather than handed a network of another layout.
struct DrawModule {
  int version;
  std::size_t networkSize;
  // DrawNetwork: true with the SVG in svg, or false with the message in error.
  bool (*draw)(const Network& net, const DrawOptions& options, std::string& svg, std::string& error);
  // MapNetwork: true with the layout in map, or false with the message in error.
  bool (*map)(const Network& net, NetworkMap& map, std::string& error);
};

constexpr int kDrawModuleVersion = 4;
constexpr const char* kDrawModuleFile = "kalvo-draw.so";
constexpr const char* kDrawModuleEntry = "kalvo_draw_module";

}  // namespace kalvo

// The module's one entry: returns its DrawModule.
extern "C" const kalvo::DrawModule* kalvo_draw_module();
