// The example networks shipped in examples/, for tests.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/datafile.h"
#include "core/network.h"

namespace kalvo::testing {

// The bytes of examples/<name>; the test fails when the file cannot be read.
inline std::string ReadExample(const std::string& name) {
  std::ifstream in(std::string(KALVO_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// examples/<name> loaded into a fresh network (not compiled).
inline std::unique_ptr<Network> LoadExample(const std::string& name) {
  auto net = std::make_unique<Network>();
  ApplyDataFile(ParseDataFile(ReadExample(name)), *net);
  return net;
}

}  // namespace kalvo::testing
