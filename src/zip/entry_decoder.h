#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "zip/zip_format.h"

namespace sw {

// What one step of decoding came to: bytes were made and more may follow without new input;
// the input given is used up; the data ended; the data is damaged (Cause() says how).
enum class DecodeStep { Made, NeedsInput, Ended, Damaged };

// Turns an entry's stored bytes into its data, a piece at a time: the compression methods that
// the zip component reads itself, straight from the zip file.
class EntryDecoder {
  public:
    virtual ~EntryDecoder() = default;
    // The next piece of stored bytes; it must stay as it is until NeedsInput comes back.
    virtual void Input(const unsigned char* data, std::size_t size) = 0;
    // Decodes into `out` (`capacity` bytes), of which `made` are filled.
    virtual DecodeStep Decode(char* out, std::size_t capacity, std::size_t& made) = 0;
    // Whether the data may end where the stored bytes end (as stored data and a finished
    // Zstandard frame do); deflated data says where it ends itself.
    virtual bool MayEndWithInput() const = 0;
    const std::string& Cause() const { return cause_; }

  protected:
    std::string cause_;
};

// Whether entries of `method` are decoded here: stored, deflated and Zstandard.
bool IsDecodedHere(std::uint16_t method);

// A decoder for `method`, one of those IsDecodedHere accepts; nullptr when it cannot be made
// (no memory).
std::unique_ptr<EntryDecoder> MakeEntryDecoder(std::uint16_t method);

// The method's name in a message ("bzip2", "method 97").
std::string MethodName(std::uint16_t method);

}  // namespace sw
