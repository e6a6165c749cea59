#pragma once

// The check of a stream that a rebuild copies as it is (KeptStream): its entry is inflated into
// nothing, and the CRC-32 of its compressed bytes taken, which the writer holds the copy to.

#include <cstddef>

#include "sets/check_env.h"
#include "zip/zip_component.h"

namespace sw {

// Checks entry `index` of the zip in hand (env.zip), whose stream `stream` the writer will copy,
// and sets stream.storedCrc. When the scan cache knows the zip under the key of its open and a
// full check of an earlier run verified that entry and took the CRC-32 of its compressed bytes,
// that CRC-32 is taken and nothing is inflated: the copy must give it again or the write fails.
// Else the entry is inflated (Verify), and what that found recorded in the cache.
ExtractResult CheckKeptStream(CheckEnv& env, std::size_t index, CopiedStream& stream);

}  // namespace sw
