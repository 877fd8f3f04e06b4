#include "host/zip_archive.h"

#include "host/save_files.h"

#include <cstdio>
#include <cstring>
#include <zlib.h>

namespace {

constexpr uint32_t sig_end = 0x06054b50;
constexpr uint32_t sig_central = 0x02014b50;
constexpr uint32_t sig_local = 0x04034b50;
constexpr size_t end_record_size = 22;
constexpr size_t central_header_size = 46;
constexpr size_t local_header_size = 30;

uint16_t le16(const std::vector<uint8_t>& d, uint64_t at) {
    return uint16_t(d[at] | d[at + 1] << 8);
}

uint32_t le32(const std::vector<uint8_t>& d, uint64_t at) {
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
           uint32_t(d[at + 3]) << 24;
}

// True when [at, at + len) lies within a buffer of the given size (64-bit arithmetic).
bool within(uint64_t at, uint64_t len, uint64_t size) { return at <= size && len <= size - at; }

bool inflate_raw(const uint8_t* src, uint32_t src_size, std::vector<uint8_t>& out) {
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(src);
    zs.avail_in = src_size;
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    int rc = inflate(&zs, Z_FINISH);
    bool ok = rc == Z_STREAM_END && zs.total_out == out.size();
    inflateEnd(&zs);
    return ok;
}

} // namespace

bool zip_archive::open(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, bytes)) return false;
    return parse(std::move(bytes));
}

bool zip_archive::parse(std::vector<uint8_t> bytes) {
    data = std::move(bytes);
    entries.clear();
    const uint64_t size = data.size();
    if (size < end_record_size) return false;

    // The end record sits before a comment of at most 65535 bytes.
    uint64_t end_at = 0;
    bool found = false;
    for (uint64_t back = 0; back < 65536 && back <= size - end_record_size; ++back) {
        uint64_t at = size - end_record_size - back;
        if (le32(data, at) == sig_end) {
            end_at = at;
            found = true;
            break;
        }
    }
    if (!found) return false;

    const unsigned count = le16(data, end_at + 10);
    uint64_t at = le32(data, end_at + 16);
    entries.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        if (!within(at, central_header_size, size) || le32(data, at) != sig_central) return false;
        zip_entry e;
        e.method = le16(data, at + 10);
        e.crc32 = le32(data, at + 16);
        e.compressed_size = le32(data, at + 20);
        e.size = le32(data, at + 24);
        const uint64_t name_len = le16(data, at + 28);
        const uint64_t extra_len = le16(data, at + 30);
        const uint64_t comment_len = le16(data, at + 32);
        e.local_header_offset = le32(data, at + 42);
        const uint64_t name_at = at + central_header_size;
        if (!within(name_at, name_len, size)) return false;
        std::string full(reinterpret_cast<const char*>(data.data() + name_at), size_t(name_len));
        size_t slash = full.find_last_of('/');
        e.name = slash == std::string::npos ? full : full.substr(slash + 1);
        entries.push_back(std::move(e));
        at = name_at + name_len + extra_len + comment_len;
    }
    return true;
}

bool zip_archive::extract(const zip_entry& e, std::vector<uint8_t>& out) const {
    const uint64_t size = data.size();
    const uint64_t at = e.local_header_offset;
    if (!within(at, local_header_size, size) || le32(data, at) != sig_local) return false;
    const uint64_t data_at = at + local_header_size + le16(data, at + 26) + le16(data, at + 28);
    if (!within(data_at, e.compressed_size, size) || e.size > max_member_size) return false;
    const uint8_t* src = data.data() + data_at;

    if (e.method == 0) {
        if (e.compressed_size != e.size) return false;
        out.assign(src, src + e.size);
    } else if (e.method == 8) {
        out.assign(e.size, 0);
        if (!inflate_raw(src, e.compressed_size, out)) return false;
    } else {
        return false;
    }
    return uint32_t(crc32(0L, out.data(), uInt(out.size()))) == e.crc32;
}
