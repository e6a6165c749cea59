#include "zip/whole_inflater.h"

#include <libdeflate.h>

#include <new>

namespace sw {

namespace {

// Buffers up to this size are kept for the next entry; larger ones are let go after each.
constexpr std::size_t kKeptBuffer = 4 * 1024 * 1024;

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

void WholeInflater::SetBudget(MemoryBudget* budget) {
    input_.Free();
    output_.Free();
    budget_ = budget;
}

unsigned char* WholeInflater::Buffer::Reserve(std::size_t wanted, MemoryBudget* budget) {
    if (wanted > size || bytes == nullptr) {
        Free();  // the old one goes first: both never take memory at once
        const std::size_t allocated = wanted == 0 ? 1 : wanted;
        if (!room.Reserve(budget, allocated))
            return nullptr;
        // Not zeroed: every byte is written before it is read.
        bytes.reset(new (std::nothrow) unsigned char[allocated]);
        if (bytes == nullptr) {
            room.Release();
            return nullptr;
        }
        size = wanted;
    }
    return bytes.get();
}

void WholeInflater::Buffer::Free() {
    bytes.reset();
    size = 0;
    room.Release();
}

void WholeInflater::Buffer::Trim() {
    if (size > kKeptBuffer)
        Free();
}

unsigned char* WholeInflater::Input(std::size_t size) {
    return input_.Reserve(size, budget_);
}

const unsigned char* WholeInflater::Inflate(std::size_t inSize, std::size_t outSize) {
    unsigned char* out = output_.Reserve(outSize, budget_);
    return out != nullptr && Decompress(inSize, out, outSize) ? out : nullptr;
}

bool WholeInflater::InflateInto(std::size_t inSize, unsigned char* out, std::size_t outSize) {
    return Decompress(inSize, out, outSize);
}

bool WholeInflater::Decompress(std::size_t inSize, unsigned char* out, std::size_t outSize) {
    if (decompressor_ == nullptr)
        decompressor_ = std::make_unique<Decompressor>();
    if (decompressor_->handle == nullptr || inSize > input_.size || input_.bytes == nullptr)
        return false;
    // With no place for the count made, anything but exactly `outSize` bytes is a failure:
    // LIBDEFLATE_SHORT_OUTPUT when fewer, LIBDEFLATE_INSUFFICIENT_SPACE when it would make more.
    return libdeflate_deflate_decompress(decompressor_->handle, input_.bytes.get(), inSize, out,
                                         outSize, nullptr) == LIBDEFLATE_SUCCESS;
}

void WholeInflater::Trim() {
    input_.Trim();
    output_.Trim();
}

}  // namespace sw
