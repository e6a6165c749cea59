#pragma once

// A -listxml with disks of every kind (found, shared with a parent, the only need of a set,
// never dumped, optional, without SHA-1, of another SHA-1, no CHD at all) and the CHDs to stand
// for them: a CHD is judged by its header and by what the header points at, so a header, a map
// and a few bytes of data make one.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "run_fixture.h"

namespace sw::test {

inline std::string Sha1Of(char digit) {
    return std::string(40, digit);
}

// Puts `value` into `bytes` at `at`, `width` bytes big-endian, as a CHD header keeps numbers.
inline void PutBigEndian(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i, value >>= 8) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
    }
}

// A version 5 CHD without compression whose header's SHA-1 is `sha1` (40 hex digits) and whose
// data is `data`, in hunks of 4 bytes: the header, its map (4 bytes a hunk, each the number of
// the hunk's block) and the data, every offset inside the file, as chdman lays it out.
inline std::string ChdBytes(const std::string& sha1, std::string data = "DATA") {
    constexpr std::size_t kHunk = 4;
    data.resize((data.size() + kHunk - 1) / kHunk * kHunk, '\0');
    const std::size_t hunks = data.size() / kHunk;
    std::string bytes(124 + 4 * hunks, '\0');
    bytes.replace(0, 8, "MComprHD");
    PutBigEndian(bytes, 8, 124, 4);  // the header's length
    PutBigEndian(bytes, 12, 5, 4);   // its version
    PutBigEndian(bytes, 32, data.size(), 8);
    PutBigEndian(bytes, 40, 124, 8);  // the map, right after the header
    PutBigEndian(bytes, 56, kHunk, 4);
    PutBigEndian(bytes, 60, kHunk, 4);
    for (std::size_t i = 0; i < 20; ++i) {
        bytes[84 + i] = static_cast<char>(std::stoi(sha1.substr(2 * i, 2), nullptr, 16));
    }
    for (std::size_t i = 0; i < hunks; ++i) {
        PutBigEndian(bytes, 124 + 4 * i, bytes.size() / kHunk + i, 4);
    }
    return bytes + data;
}

// Writes at `path` a version 5 CHD without compression of `hunks` hunks of `hunkBytes` each
// whose header's SHA-1 is `sha1`: the header and its map, then the data as a hole, so that a
// CHD of many megabytes costs no room. Its size in bytes.
inline std::uint64_t WriteSparseChd(const std::string& path, const std::string& sha1,
                                    std::uint32_t hunkBytes, std::uint32_t hunks) {
    std::string head = ChdBytes(sha1, "");
    head.resize(124 + 4 * std::size_t{hunks}, '\0');
    PutBigEndian(head, 32, std::uint64_t{hunkBytes} * hunks, 8);
    PutBigEndian(head, 56, hunkBytes, 4);
    PutBigEndian(head, 60, hunkBytes, 4);
    const std::uint64_t firstBlock = (head.size() + hunkBytes - 1) / hunkBytes;
    for (std::uint32_t i = 0; i < hunks; ++i) {
        PutBigEndian(head, 124 + 4 * std::size_t{i}, firstBlock + i, 4);
    }
    support::WriteFile(path, head);
    const std::uint64_t size = (firstBlock + hunks) * hunkBytes;
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
    return size;
}

inline const char* kChdListing = R"xml(<?xml version="1.0"?>
<mame build="0.251">
	<machine name="kparent">
		<description>Disk Parent</description>
		<rom name="kp.bin" size="16" crc="1b000001"/>
		<disk name="kpdisk" sha1="1111111111111111111111111111111111111111"/>
	</machine>
	<machine name="kclone" cloneof="kparent" romof="kparent">
		<description>Disk Clone</description>
		<rom name="kc.bin" size="16" crc="1b000002"/>
		<disk name="kpdisk" merge="kpdisk" sha1="1111111111111111111111111111111111111111"/>
		<disk name="kcdisk" sha1="2222222222222222222222222222222222222222"/>
	</machine>
	<machine name="chdonly">
		<description>Only a Disk</description>
		<disk name="only" sha1="3333333333333333333333333333333333333333"/>
	</machine>
	<machine name="nodumpdisk">
		<description>Disk Never Dumped</description>
		<rom name="nd.bin" size="16" crc="1b000003"/>
		<disk name="nd" status="nodump"/>
	</machine>
	<machine name="optdisk">
		<description>Optional Disk</description>
		<rom name="od.bin" size="16" crc="1b000004"/>
		<disk name="od" sha1="4444444444444444444444444444444444444444" optional="yes"/>
	</machine>
	<machine name="noshadisk">
		<description>Disk Without SHA-1</description>
		<rom name="ns.bin" size="16" crc="1b000005"/>
		<disk name="ns"/>
	</machine>
	<machine name="wrongdisk">
		<description>Disk Of Another SHA-1</description>
		<rom name="wd.bin" size="16" crc="1b000006"/>
		<disk name="wd" sha1="5555555555555555555555555555555555555555"/>
	</machine>
	<machine name="notachd">
		<description>Disk That Is No CHD</description>
		<rom name="nc.bin" size="16" crc="1b000007"/>
		<disk name="nc" sha1="6666666666666666666666666666666666666666"/>
	</machine>
	<machine name="lostdisk">
		<description>Disk Not There</description>
		<rom name="ld.bin" size="16" crc="1b000008"/>
		<disk name="ld" sha1="7777777777777777777777777777777777777777"/>
	</machine>
</mame>
)xml";

// A program folder with kChdListing, every set's ROMs in its zip and the CHDs as the listing
// describes them (the clone's shared disk only in the parent's folder).
class ChdRunTest : public RunTest {
  protected:
    ChdRunTest() {
        WriteResource(kChdListing);
        const std::pair<const char*, std::uint32_t> zips[] = {
            {"kparent", 0x1b000001}, {"kclone", 0x1b000002},    {"nodumpdisk", 0x1b000003},
            {"optdisk", 0x1b000004}, {"noshadisk", 0x1b000005}, {"wrongdisk", 0x1b000006},
            {"notachd", 0x1b000007}, {"lostdisk", 0x1b000008}};
        const char* romNames[] = {"kp.bin", "kc.bin", "nd.bin", "od.bin",
                                  "ns.bin", "wd.bin", "nc.bin", "ld.bin"};
        for (std::size_t i = 0; i < std::size(zips); ++i) {
            WriteZip(zips[i].first, {{romNames[i], 16, zips[i].second}});
        }
        WriteChd("kparent/kpdisk.chd", ChdBytes(Sha1Of('1')));
        WriteChd("kclone/kcdisk.chd", ChdBytes(Sha1Of('2')));
        WriteChd("chdonly/only.chd", ChdBytes(Sha1Of('3')));
        WriteChd("wrongdisk/wd.chd", ChdBytes(Sha1Of('9')));
        WriteChd("notachd/nc.chd", "this is a text file, no CHD");
    }
    void WriteChd(const std::string& relative, const std::string& bytes) {
        support::MakeFolders(romDir + relative.substr(0, relative.find('/')));
        support::WriteFile(romDir + relative, bytes);
    }
    static ino_t InodeOf(const std::string& path) {
        struct stat info {};
        return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
    }
};

}  // namespace sw::test
