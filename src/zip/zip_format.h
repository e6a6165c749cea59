#pragma once

#include <cstddef>
#include <cstdint>

namespace sw {

// The zip format as the program reads and writes it: each record's signature and fixed size,
// the values that stand in a field whose true value is elsewhere, the compression methods and
// flags it knows, and the reading of little-endian fields. The reader (central_directory.cpp,
// the zip component) and the writer (zip_writer.cpp) both take them from here.

// The records, each beginning with its signature ("PK" and two bytes), and their fixed sizes.
inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
inline constexpr std::size_t kLocalHeaderSize = 30;  // then the name and the extra field
inline constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
inline constexpr std::size_t kCentralHeaderSize = 46;  // then the name, extra field and comment
inline constexpr std::uint32_t kEndSignature = 0x06054b50;
inline constexpr std::size_t kEndSize = 22;  // then the zip's comment
inline constexpr std::size_t kMaxComment = 65535;
inline constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
inline constexpr std::size_t kZip64EndSize = 56;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
inline constexpr std::size_t kZip64LocatorSize = 20;
// After an entry's data when general-purpose bit 3 is set. The program writes none (its local
// headers carry the sizes), and reads every entry's sizes from the central directory.
inline constexpr std::uint32_t kDataDescriptorSignature = 0x08074b50;

// The extra field that holds an entry's 64-bit sizes and offset.
inline constexpr std::uint16_t kZip64ExtraId = 0x0001;
// What a field holds when its value is in the Zip64 records instead.
inline constexpr std::uint16_t kNoValue16 = 0xFFFF;
inline constexpr std::uint32_t kNoValue32 = 0xFFFFFFFFu;

// Compression methods.
inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflated = 8;
inline constexpr std::uint16_t kMethodZstandard = 93;

// General-purpose flags.
inline constexpr std::uint16_t kFlagEncrypted = 1;           // bit 0
inline constexpr std::uint16_t kFlagMaximumCompression = 2;  // bit 1, with deflate

// Little-endian fields.
inline std::uint16_t Le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline std::uint64_t Le64(const unsigned char* p) {
    return static_cast<std::uint64_t>(Le32(p)) | static_cast<std::uint64_t>(Le32(p + 4)) << 32;
}

}  // namespace sw
