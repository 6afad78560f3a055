#include "cli/draw_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "cli/network_run.h"
#include "draw/draw_module.h"

#if defined(__SANITIZE_ADDRESS__)
// Graphviz leaks a few hundred bytes of every HTML-like label it sizes, and
// fontconfig (under librsvg's PDF) keeps its font cache for the life of the
// process; the leak checker reads its suppressions from the program, not
// from the module that draws.
// Quietly: a command's standard error is part of what it does.
extern "C" const char* __lsan_default_suppressions() { return "leak:libgvc.so\nleak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace kalvo::cli {

namespace {

// Loaded once and kept for the life of the process (Graphviz is not made
// to be unloaded).
// Looked up by full path from the program's own folder: no search path (and
// so no current directory) is consulted. ($ORIGIN in the name would be the
// folder of whichever library calls dlopen, a sanitizer's under one.)
const DrawModule& LoadDrawModule() {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw CommandFailure{kExitUsage, "cannot load the drawing module: the program's folder is unknown"};
  void* handle = nullptr;
  std::string why;
  for (const std::filesystem::path& dir : {program.parent_path(), program.parent_path() / KALVO_DRAW_MODULE_INSTALLED}) {
    handle = ::dlopen((dir / kDrawModuleFile).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) break;
    if (const char* e = ::dlerror()) why += std::string(why.empty() ? "" : "; ") + e;
  }
  if (handle == nullptr) throw CommandFailure{kExitUsage, "cannot load the drawing module: " + why};
  using Entry = const DrawModule* (*)();
  const auto entry = reinterpret_cast<Entry>(::dlsym(handle, kDrawModuleEntry));
  const DrawModule* module = entry ? entry() : nullptr;
  if (module == nullptr || module->version != kDrawModuleVersion || module->networkSize != sizeof(Network)) {
    throw CommandFailure{kExitUsage, std::string("the drawing module ") + kDrawModuleFile +
                                         " belongs to another build of the program"};
  }
  return *module;
}

}  // namespace

std::string DrawThroughModule(const Network& net, const DrawOptions& options, const std::string& path) {
  static const DrawModule& module = LoadDrawModule();
  std::string svg, error;
  if (!module.draw(net, options, svg, error)) {
    throw CommandFailure{kExitNotSolved, path + ": cannot draw the network: " + error};
  }
  return svg;
}

NetworkMap MapThroughModule(const Network& net, const std::string& path) {
  static const DrawModule& module = LoadDrawModule();
  NetworkMap map;
  std::string error;
  if (!module.map(net, map, error)) throw CommandFailure{kExitNotSolved, path + ": cannot lay out the network: " + error};
  return map;
}

}  // namespace kalvo::cli
