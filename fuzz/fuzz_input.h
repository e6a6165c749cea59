#pragma once

#include <cstddef>

namespace sw::fuzz {

// Inputs above this size are passed over: the parsers are linear, so a larger input finds
// nothing a smaller one would not, and only slows the run.
constexpr std::size_t kMaxInput = 1 << 20;

}  // namespace sw::fuzz
