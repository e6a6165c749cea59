#pragma once

#include <cstddef>
#include <memory>

namespace sw {

// Inflates a deflate stream held whole in memory into a buffer of the size it must come to, in
// one call (libdeflate: about twice zlib's speed). Entries too large to hold whole stream
// through an EntryDecoder instead. The buffers are kept for the next entry, up to a bound.
class WholeInflater {
  public:
    WholeInflater();
    ~WholeInflater();
    WholeInflater(const WholeInflater&) = delete;
    WholeInflater& operator=(const WholeInflater&) = delete;

    // A buffer of `size` bytes for the compressed stream, filled by the caller; nullptr when
    // there is no memory for it.
    unsigned char* Input(std::size_t size);
    // The `outSize` bytes that the first `inSize` bytes of Input() inflate to; nullptr when the
    // stream is damaged, ends too soon, makes more or fewer bytes, or there is no memory. Bytes
    // after the end of the stream are not looked at. Valid until the next call.
    const unsigned char* Inflate(std::size_t inSize, std::size_t outSize);
    // Lets go of buffers too large to keep between entries.
    void Trim();

  private:
    struct Buffer {
        std::unique_ptr<unsigned char[]> bytes;
        std::size_t size = 0;
        unsigned char* Reserve(std::size_t wanted);
        void Trim();
    };
    struct Decompressor;
    std::unique_ptr<Decompressor> decompressor_;
    Buffer input_;
    Buffer output_;
};

}  // namespace sw
