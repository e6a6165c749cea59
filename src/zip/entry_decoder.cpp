/*
 * Decodes stored, deflated and Zstandard entry data through one pull-style interface. The caller
 * loops on Decode, delivers the bytes made, and calls Input when NeedsInput comes back; a first
 * Decode before any Input simply asks for some. Bytes can come with Ended as well as with Made, so
 * they must be taken before the step is acted on. When the stored bytes run out, MayEndWithInput
 * tells a complete entry from one cut short.
 */
#include "zip/entry_decoder.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>

namespace sw {

namespace {

constexpr const char* kDamaged = "its compressed data is damaged";

class StoredDecoder final : public EntryDecoder {
  public:
    void Input(const unsigned char* data, std::size_t size) override {
        data_ = data;
        left_ = size;
    }
    DecodeStep Decode(char* out, std::size_t capacity, std::size_t& made) override {
        // With 10 bytes given and a capacity of 4, successive calls make 4, 4 and 2 bytes, and the
        // fourth asks for input.
        made = std::min(capacity, left_);
        if (made == 0) {
            return DecodeStep::NeedsInput;
        }
        std::memcpy(out, data_, made);
        data_ += made;
        left_ -= made;
        return DecodeStep::Made;
    }
    bool MayEndWithInput() const override { return true; }

  private:
    const unsigned char* data_ = nullptr;
    std::size_t left_ = 0;
};

class InflateDecoder final : public EntryDecoder {
  public:
    // Negative window bits select raw deflate, as zip entries hold it, without a zlib header. The
    // flag is set after success alone, so the destructor never ends a stream that was not
    // initialised.
    bool Start() { return inflateInit2(&stream_, -MAX_WBITS) == Z_OK && (started_ = true); }
    ~InflateDecoder() override {
        if (started_) {
            inflateEnd(&stream_);
        }
    }
    void Input(const unsigned char* data, std::size_t size) override {
        stream_.next_in = const_cast<Bytef*>(data);
        // zlib counts in uInt, so a piece must fit that type.
        stream_.avail_in = static_cast<uInt>(size);
    }
    DecodeStep Decode(char* out, std::size_t capacity, std::size_t& made) override {
        stream_.next_out = reinterpret_cast<Bytef*>(out);
        stream_.avail_out = static_cast<uInt>(capacity);
        const uInt inputBefore = stream_.avail_in;
        const int code = inflate(&stream_, Z_NO_FLUSH);
        made = capacity - stream_.avail_out;
        if (code == Z_STREAM_END) {
            return DecodeStep::Ended;
        }
        // Z_BUF_ERROR means that no progress was possible, for instance with no input yet; the
        // checks below sort that out.
        if (code != Z_OK && code != Z_BUF_ERROR) {
            cause_ = kDamaged;
            return DecodeStep::Damaged;
        }
        // Tested before the input: zlib may have consumed all of it and still hold output back for
        // want of room.
        if (stream_.avail_out == 0) {
            return DecodeStep::Made;  // it may hold more without new input
        }
        if (stream_.avail_in == 0) {
            return DecodeStep::NeedsInput;
        }
        if (made == 0 && stream_.avail_in == inputBefore) {
            cause_ = kDamaged;  // no step forward: it would never end
            return DecodeStep::Damaged;
        }
        return DecodeStep::Made;
    }
    bool MayEndWithInput() const override { return false; }

  private:
    z_stream stream_{};
    bool started_ = false;
};

// A Zstandard entry holds one frame, or several one after another.
class ZstdDecoder final : public EntryDecoder {
  public:
    bool Start() { return context_ != nullptr; }
    ~ZstdDecoder() override { ZSTD_freeDCtx(context_); }
    void Input(const unsigned char* data, std::size_t size) override { input_ = {data, size, 0}; }
    DecodeStep Decode(char* out, std::size_t capacity, std::size_t& made) override {
        ZSTD_outBuffer output{out, capacity, 0};
        const std::size_t inputBefore = input_.pos;
        const std::size_t hint = ZSTD_decompressStream(context_, &output, &input_);
        made = output.pos;
        if (ZSTD_isError(hint)) {
            cause_ = std::string(kDamaged) + " (" + ZSTD_getErrorName(hint) + ")";
            return DecodeStep::Damaged;
        }
        // Zero means that a frame is complete and flushed. Input may end there, while a following
        // frame makes the value non-zero again.
        frameEnded_ = hint == 0;
        if (output.pos == output.size) {
            return DecodeStep::Made;  // it may hold more without new input
        }
        if (input_.pos == input_.size) {
            return DecodeStep::NeedsInput;
        }
        if (made == 0 && input_.pos == inputBefore) {
            cause_ = kDamaged;
            return DecodeStep::Damaged;
        }
        return DecodeStep::Made;
    }
    bool MayEndWithInput() const override { return frameEnded_; }

  private:
    ZSTD_DCtx* context_ = ZSTD_createDCtx();
    ZSTD_inBuffer input_{nullptr, 0, 0};
    bool frameEnded_ = false;
};

// A decoder that fails to start is destroyed here, so callers never get a half-made one.
template <typename Decoder>
std::unique_ptr<EntryDecoder> Started() {
    auto decoder = std::make_unique<Decoder>();
    if (!decoder->Start()) {
        return nullptr;
    }
    return decoder;
}

}  // namespace

// Must accept the same methods as the switch in MakeEntryDecoder, or an accepted entry would get
// no decoder.
bool IsDecodedHere(std::uint16_t method) {
    return method == kMethodStored || method == kMethodDeflated || method == kMethodZstandard;
}

std::unique_ptr<EntryDecoder> MakeEntryDecoder(std::uint16_t method) {
    switch (method) {
        case kMethodStored:
            return std::make_unique<StoredDecoder>();
        case kMethodDeflated:
            return Started<InflateDecoder>();
        case kMethodZstandard:
            return Started<ZstdDecoder>();
        default:
            return nullptr;
    }
}

// Names methods not decoded here; the others fall to the default, so 8 gives "method 8".
std::string MethodName(std::uint16_t method) {
    switch (method) {
        case 1:
            return "shrink";
        case 6:
            return "implode";
        case 9:
            return "deflate64";
        case 12:
            return "bzip2";
        case 14:
            return "LZMA";
        case 95:
            return "XZ";
        case 98:
            return "PPMd";
        case 99:
            return "AES encryption";
        default:
            return "method " + std::to_string(method);
    }
}

}  // namespace sw
