#pragma once

// CHDs made to stand for the disks of a game database. MAME's audit, and the program's, judge a
// CHD by the SHA-1 in its header, and by whether the file holds what that header points at: a
// blank hard disk of one sector, its header given the SHA-1 a disk line names, passes both.

#include <string>
#include <string_view>

namespace sw::support {

// A blank hard disk of one 512-byte sector as a version 5 CHD without compression, as
// `chdman createhd -c none -chs 1,1,1 -ss 512 -s 512` writes it (174 bytes): the header, its
// map of one hunk that was never written (read as zeros) and the hard disk's geometry as its
// one metadata entry. Its SHA-1s are zero.
std::string BlankChd();

// The same made by chdman itself, run from PATH in a scratch folder that is removed after.
// Empty, with the cause in `why`, when chdman cannot be run or makes no CHD.
std::string BlankChdByChdman(std::string& why);

// The CHD `chd` (version 5) with the header's SHA-1 (the one a listing's disk line gives) set
// to `sha1Hex`, 40 hex digits. Throws std::invalid_argument for another text.
std::string ChdWithSha1(std::string chd, std::string_view sha1Hex);

}  // namespace sw::support
