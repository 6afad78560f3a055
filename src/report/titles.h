// The four output titles that head every printed page, as typed on the
// output titles screen; kept for the run.
#pragma once

#include <string>

namespace kalvo {

struct OutputTitles {
  std::string TitleEngineer, TitleProject, TitleNetwork, TitleOther;
};

}  // namespace kalvo
