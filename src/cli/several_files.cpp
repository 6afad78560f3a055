#include "cli/several_files.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "cli/command_options.h"
#include "engine/network_run.h"
#include "core/text.h"

namespace kalvo::cli {

namespace {

using Json = nlohmann::ordered_json;


// One JSON document as one line, "file" first.
std::string JsonLine(const std::string& path, const std::string& document) {
  Json line;
  line["file"] = path;
  Json parsed = Json::parse(document);
  // The ordered JSON keeps insertion order, so "file" stays first and the document's members
  // follow in their own order.
  for (auto& [key, value] : parsed.items()) line[key] = std::move(value);
  return line.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
}

}  // namespace

int RunEachFile(CommandIo& io, const std::vector<std::string>& nets, Joining joining, const std::string& output,
                const FileRun& run) {
  if (std::count(nets.begin(), nets.end(), kStandardStream) > 1) {
    throw CommandFailure{kExitUsage, "standard input (-) can be read only once"};
  }
  if (nets.size() == 1) {
    const std::string path = ResolveNetPath(nets.front());
    CommandIo one{{}, io.err, io.verbosity, nullptr, {}};
    bool streamed = false;
    one.stream = [&](const ByteProducer& produce) {
      streamed = true;
      Deliver(io, path, output, produce);
    };
    const int status = run(one, path);
    if (streamed && one.out.empty()) return status;
    // A run that failed without results leaves a file named by -o as it was.
    if (one.out.empty() && status != kExitDone && !output.empty()) return status;
    Deliver(io, path, output, one.out);
    return status;
  }
  std::vector<std::string> paths;
  for (const std::string& given : nets) paths.push_back(ResolveNetPath(given));
  for (const std::string& path : paths) RefuseOverInput(path, output);
  int worst = kExitDone;
  std::string joined;
  for (const std::string& path : paths) {
    CommandIo one{{}, io.err, io.verbosity, nullptr, {}};
    int status = kExitUsage;
    try {
      status = run(one, path);
    } catch (const CommandFailure& f) {
      Warn(io, f.message);
      status = f.status;
    }
    worst = std::max(worst, status);
    if (one.out.empty()) continue;
    if (joining == Joining::kJsonLines) {
      joined += JsonLine(path, one.out);
    } else {
      if (!joined.empty()) joined += '\n';
      joined += "==> " + VisibleText(InputName(path)) + " <==\n" + one.out;  // one line, whatever the name holds
    }
  }
  // When no file gave results, a file named by -o keeps what it held.
  if (!joined.empty() || output.empty()) Deliver(io, paths.front(), output, joined);
  return worst;
}

}  // namespace kalvo::cli
