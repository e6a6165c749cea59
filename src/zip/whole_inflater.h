#pragma once

#include <cstddef>
#include <memory>

#include "base/memory_budget.h"

namespace sw {

// Inflates a deflate stream held whole in memory into a buffer of the size it must come to, in
// one call (libdeflate: about twice zlib's speed). Entries too large to hold whole stream
// through an EntryDecoder instead. The buffers are kept for the next entry, up to a bound; each
// takes its room of the memory budget, when one is set, before it is allocated.
class WholeInflater {
  public:
    WholeInflater();
    ~WholeInflater();
    WholeInflater(const WholeInflater&) = delete;
    WholeInflater& operator=(const WholeInflater&) = delete;

    // The budget the buffers take their room of; none (null) bounds nothing. Lets go of the
    // buffers held so far.
    void SetBudget(MemoryBudget* budget);

    // A buffer of `size` bytes for the compressed stream, filled by the caller; nullptr when
    // there is no memory (or no room in the budget) for it.
    unsigned char* Input(std::size_t size);
    // The `outSize` bytes that the first `inSize` bytes of Input() inflate to; nullptr when the
    // stream is damaged, ends too soon, makes more or fewer bytes, or there is no memory. Bytes
    // after the end of the stream are not looked at. Valid until the next call.
    const unsigned char* Inflate(std::size_t inSize, std::size_t outSize);
    // As Inflate, into the caller's `out` of `outSize` bytes (no buffer of the inflater's):
    // false when the stream is damaged, ends too soon or makes more or fewer bytes.
    bool InflateInto(std::size_t inSize, unsigned char* out, std::size_t outSize);
    // Lets go of buffers too large to keep between entries.
    void Trim();

  private:
    struct Buffer {
        std::unique_ptr<unsigned char[]> bytes;
        std::size_t size = 0;
        MemoryCharge room;
        unsigned char* Reserve(std::size_t wanted, MemoryBudget* budget);
        void Trim();
        void Free();
    };
    struct Decompressor;
    bool Decompress(std::size_t inSize, unsigned char* out, std::size_t outSize);
    std::unique_ptr<Decompressor> decompressor_;
    MemoryBudget* budget_ = nullptr;
    Buffer input_;
    Buffer output_;
};

}  // namespace sw
