#include "engine/draw_loader.h"

#include <dlfcn.h>
#include <link.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/network_run.h"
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

namespace kalvo {

namespace {

// The folder of the object this code is linked into: the program's, or
// that of the library that holds the engine (the Python module). The
// program's own link map entry has no name; its file is /proc/self/exe.
std::filesystem::path EngineFolder() {
  Dl_info info{};
  void* extra = nullptr;
  static const char anchor = 0;
  if (::dladdr1(&anchor, &info, &extra, RTLD_DL_LINKMAP) != 0 && extra != nullptr) {
    const auto* map = static_cast<const link_map*>(extra);
    if (map->l_name != nullptr && map->l_name[0] != '\0') {
      std::error_code ec;
      const std::filesystem::path object = std::filesystem::canonical(map->l_name, ec);
      if (!ec) return object.parent_path();
    }
  }
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw CommandFailure{kExitUsage, "cannot load the drawing module: the program's folder is unknown"};
  return program.parent_path();
}

// Loaded once and kept for the life of the process (Graphviz is not made
// to be unloaded).
// Looked up by full path from the folder of the object that holds the
// engine: no search path (and so no current directory) is consulted.
// ($ORIGIN in the name would be the folder of whichever library calls
// dlopen, a sanitizer's under one.)
const DrawModule& LoadDrawModule() {
  const std::filesystem::path folder = EngineFolder();
  void* handle = nullptr;
  std::string why;
  for (const std::filesystem::path& dir : {folder, folder / KALVO_DRAW_MODULE_INSTALLED}) {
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

// The bytes of a layout, to hand it from the child that made it.
void PutCount(std::string& out, std::size_t n) { out.append(reinterpret_cast<const char*>(&n), sizeof n); }
void PutText(std::string& out, const std::string& text) {
  PutCount(out, text.size());
  out += text;
}
void PutPoints(std::string& out, const std::vector<MapPoint>& points) {
  PutCount(out, points.size());
  if (!points.empty()) out.append(reinterpret_cast<const char*>(points.data()), points.size() * sizeof(MapPoint));
}

std::string MapBytes(const NetworkMap& map) {
  std::string out;
  PutText(out, map.method);
  PutCount(out, map.nodeNames.size());
  for (const std::string& name : map.nodeNames) PutText(out, name);
  PutPoints(out, map.nodeAt);
  PutCount(out, map.bends.size());
  for (const std::vector<MapPoint>& bend : map.bends) PutPoints(out, bend);
  return out;
}

// Reads back what MapBytes wrote; false for bytes it did not write.
class MapReader {
 public:
  explicit MapReader(std::string_view bytes) : rest_(bytes) {}
  bool Count(std::size_t& n, std::size_t each) {
    if (rest_.size() < sizeof n) return false;
    std::memcpy(&n, rest_.data(), sizeof n);
    rest_.remove_prefix(sizeof n);
    return each == 0 || n <= rest_.size() / each;
  }
  bool Text(std::string& text) {
    std::size_t n = 0;
    if (!Count(n, 1)) return false;
    text.assign(rest_.substr(0, n));
    rest_.remove_prefix(n);
    return true;
  }
  bool Points(std::vector<MapPoint>& points) {
    std::size_t n = 0;
    if (!Count(n, sizeof(MapPoint))) return false;
    points.resize(n);
    if (n > 0) std::memcpy(points.data(), rest_.data(), n * sizeof(MapPoint));
    rest_.remove_prefix(n * sizeof(MapPoint));
    return true;
  }
  bool Done() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

bool ReadMapBytes(std::string_view bytes, NetworkMap& map) {
  MapReader in(bytes);
  std::size_t n = 0;
  if (!in.Text(map.method) || !in.Count(n, sizeof n)) return false;
  map.nodeNames.resize(n);
  for (std::string& name : map.nodeNames) {
    if (!in.Text(name)) return false;
  }
  if (!in.Points(map.nodeAt) || !in.Count(n, sizeof n)) return false;
  map.bends.resize(n);
  for (std::vector<MapPoint>& bend : map.bends) {
    if (!in.Points(bend)) return false;
  }
  return in.Done();
}

// The layout library ends the process when it runs out of memory (an
// abort or a segmentation fault inside it), so a drawing or a layout is
// made in a child process: its end, however it comes, is a message here.
// The child hands back one byte, 'S' for the result, 'E' for a message or
// 'M' for memory run out, then the text. The child ends with the program:
// a signal that ends the program ends it too.
std::string ThroughChild(const std::string& failed, const std::function<std::string()>& work) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw LayoutProcessFailure{{kExitUsage, failed + "out of memory (no pipe)"}};
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    throw LayoutProcessFailure{{kExitUsage, failed + "out of memory (no process)"}};
  }
  if (child == 0) {
    ::close(fds[0]);
    // Ended when the program ends, also when it ended before this line.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
    // The library's own complaints would only repeat the message the
    // program gives.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) ::dup2(null, STDERR_FILENO);
    std::string reply;
    try {
      reply = work();
    } catch (const std::bad_alloc&) {
      reply = "M";
    }
    std::size_t done = 0;
    while (done < reply.size()) {
      const ssize_t w = ::write(fds[1], reply.data() + done, reply.size() - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ::_exit(1);
      done += static_cast<std::size_t>(w);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string reply;
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reply.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || reply.empty()) {
    const std::string how = WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                                : "ended with status " + std::to_string(WEXITSTATUS(status));
    throw LayoutProcessFailure{
        {kExitUsage, failed + "out of memory or a failure inside the layout library (the layout " + how + ")"}};
  }
  // The module turns what it catches into its message: memory run out
  // there is told as it is everywhere.
  if (reply.front() == 'M' || reply == std::string("E") + std::bad_alloc().what()) throw std::bad_alloc();
  return reply;
}

}  // namespace

std::string DrawThroughModule(const Network& net, const DrawOptions& options, const std::string& path) {
  static const DrawModule& module = LoadDrawModule();
  const std::string failed = path + ": cannot draw the network: ";
  const std::string reply = ThroughChild(failed, [&] {
    std::string svg, error;
    const bool ok = module.draw(net, options, svg, error);
    return (ok ? "S" : "E") + (ok ? svg : error);
  });
  if (reply.front() == 'E') throw CommandFailure{kExitNotSolved, failed + reply.substr(1)};
  return reply.substr(1);
}

NetworkMap MapThroughModule(const Network& net, const std::string& path) {
  static const DrawModule& module = LoadDrawModule();
  const std::string failed = path + ": cannot lay out the network: ";
  const std::string reply = ThroughChild(failed, [&] {
    NetworkMap map;
    std::string error;
    if (!module.map(net, map, error)) return "E" + error;
    return "S" + MapBytes(map);
  });
  if (reply.front() == 'E') throw CommandFailure{kExitNotSolved, failed + reply.substr(1)};
  NetworkMap map;
  if (!ReadMapBytes(std::string_view(reply).substr(1), map)) {
    throw LayoutProcessFailure{{kExitUsage, failed + "the layout came back damaged"}};
  }
  return map;
}

}  // namespace kalvo
