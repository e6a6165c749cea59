#pragma once

// The zip writer's zlib stream, for the entries it deflates a piece at a time and for every
// TorrentZip entry.

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace sw {

// A zlib raw deflate stream (window bits -15, memory level 8, the default strategy), for the
// entries that stream and for every TorrentZip entry.
class ZlibDeflate {
  public:
    explicit ZlibDeflate(int level) {
        ok_ = deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~ZlibDeflate() {
        if (ok_)
            deflateEnd(&stream_);
    }
    ZlibDeflate(const ZlibDeflate&) = delete;
    ZlibDeflate& operator=(const ZlibDeflate&) = delete;
    bool ok() const { return ok_; }
    // The most that deflating `size` bytes at once can make.
    std::size_t Bound(std::size_t size) { return deflateBound(&stream_, static_cast<uLong>(size)); }
    // Deflates the whole of `in` into `out` (which becomes that long) in one call, in room of
    // Bound(in.size()) bytes.
    bool DeflateWhole(std::span<const unsigned char> in, std::vector<unsigned char>& out) {
        out.resize(Bound(in.size()));
        stream_.next_in = const_cast<unsigned char*>(in.data());
        stream_.avail_in = static_cast<uInt>(in.size());
        stream_.next_out = out.data();
        stream_.avail_out = static_cast<uInt>(out.size());
        const int status = deflate(&stream_, Z_FINISH);
        out.resize(out.size() - stream_.avail_out);
        return status == Z_STREAM_END;
    }
    // Deflates `in` into `out` from its end on, growing it as needed; `finish` ends the stream.
    bool Deflate(std::span<const unsigned char> in, bool finish, std::vector<unsigned char>& out) {
        stream_.next_in = const_cast<unsigned char*>(in.data());
        stream_.avail_in = static_cast<uInt>(in.size());
        for (;;) {
            const std::size_t had = out.size();
            out.resize(had + std::max<std::size_t>(kGrowBy, in.size() / 2 + 64));
            stream_.next_out = out.data() + had;
            stream_.avail_out = static_cast<uInt>(out.size() - had);
            const int status = deflate(&stream_, finish ? Z_FINISH : Z_NO_FLUSH);
            out.resize(out.size() - stream_.avail_out);
            if (status == Z_STREAM_END)
                return true;
            if (status != Z_OK && status != Z_BUF_ERROR)
                return false;
            if (stream_.avail_in == 0 && !finish && stream_.avail_out != 0)
                return true;
        }
    }

  private:
    static constexpr std::size_t kGrowBy = std::size_t{1} << 20;
    z_stream stream_{};
    bool ok_ = false;
};

}  // namespace sw
