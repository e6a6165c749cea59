#include "zip/whole_inflater.h"

#include <libdeflate.h>

#include <new>

namespace sw {

namespace {

// Buffers up to this size are kept for the next entry; larger ones are let go after each.
constexpr std::size_t kKeptBuffer = 8 * 1024 * 1024;

}  // namespace

struct WholeInflater::Decompressor {
    libdeflate_decompressor* handle = libdeflate_alloc_decompressor();
    ~Decompressor() {
        if (handle != nullptr)
            libdeflate_free_decompressor(handle);
    }
};

WholeInflater::WholeInflater() = default;
WholeInflater::~WholeInflater() = default;

unsigned char* WholeInflater::Buffer::Reserve(std::size_t wanted) {
    if (wanted > size || bytes == nullptr) {
        bytes.reset();  // the old one goes first: both never take memory at once
        size = 0;
        // Not zeroed: every byte is written before it is read.
        bytes.reset(new (std::nothrow) unsigned char[wanted == 0 ? 1 : wanted]);
        if (bytes != nullptr)
            size = wanted;
    }
    return bytes.get();
}

void WholeInflater::Buffer::Trim() {
    if (size > kKeptBuffer) {
        bytes.reset();
        size = 0;
    }
}

unsigned char* WholeInflater::Input(std::size_t size) {
    return input_.Reserve(size);
}

const unsigned char* WholeInflater::Inflate(std::size_t inSize, std::size_t outSize) {
    if (decompressor_ == nullptr)
        decompressor_ = std::make_unique<Decompressor>();
    unsigned char* out = output_.Reserve(outSize);
    if (decompressor_->handle == nullptr || out == nullptr || inSize > input_.size)
        return nullptr;
    // With no place for the count made, anything but exactly `outSize` bytes is a failure:
    // LIBDEFLATE_SHORT_OUTPUT when fewer, LIBDEFLATE_INSUFFICIENT_SPACE when it would make more.
    const libdeflate_result result = libdeflate_deflate_decompress(
        decompressor_->handle, input_.bytes.get(), inSize, out, outSize, nullptr);
    return result == LIBDEFLATE_SUCCESS ? out : nullptr;
}

void WholeInflater::Trim() {
    input_.Trim();
    output_.Trim();
}

}  // namespace sw
