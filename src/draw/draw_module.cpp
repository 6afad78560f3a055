/*
 * Wraps DrawNetwork and MapNetwork so that a standard exception becomes false and a message, and
 * hands both out in one constant table.
 */
#include "draw/draw_module.h"

#include <exception>

namespace kalvo {

namespace {

bool Draw(const Network& net, const DrawOptions& options, std::string& svg, std::string& error) {
  // No exception crosses into the program.
  try {
    svg = DrawNetwork(net, options);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

bool Map(const Network& net, NetworkMap& map, std::string& error) {
  try {
    map = MapNetwork(net);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

constexpr DrawModule kModule{kDrawModuleVersion, sizeof(Network), Draw, Map};

}  // namespace

}  // namespace kalvo

// C linkage keeps the symbol unmangled, so that it matches kDrawModuleEntry; default visibility
// exports it.
extern "C" __attribute__((visibility("default"))) const kalvo::DrawModule* kalvo_draw_module() {
  return &kalvo::kModule;
}
