/*
 * Reads a ZIP archive from a file on disk or from an in-memory byte buffer; read_at hides which of
 * the two backs it. open or parse finds the end record and read_directory walks the central
 * directory, filling entries with each member's method, sizes, CRC, local header offset and the
 * name after its last slash. extract then follows an entry to its local header, copies a stored
 * member or inflates a deflated one through zlib, and accepts the result only when its CRC-32
 * matches. Size limits bound both the directory walk and each member.
 */
#include "host/zip_archive.h"

#include "host/save_files.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr uint32_t sig_end = 0x06054b50;
constexpr uint32_t sig_central = 0x02014b50;
constexpr uint32_t sig_local = 0x04034b50;
// Fixed sizes of the three records, which are followed by variable name, extra and comment fields.
constexpr size_t end_record_size = 22;
constexpr size_t central_header_size = 46;
constexpr size_t local_header_size = 30;
constexpr size_t max_comment_size = 65535;
constexpr size_t inflate_chunk = 0x10000;

// ZIP stores every integer field little-endian.
uint16_t le16(const uint8_t* d) { return uint16_t(d[0] | d[1] << 8); }

uint32_t le32(const uint8_t* d) {
    return uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
}

// True when [at, at + len) lies within a buffer of the given size (64-bit arithmetic).
bool within(uint64_t at, uint64_t len, uint64_t size) { return at <= size && len <= size - at; }

// The most compressed bytes a deflated member of the given size may take: deflate's worst
// case for incompressible data, with room to spare.
uint64_t max_deflated_size(uint32_t size) { return uint64_t(size) + size / 1024 + 1024; }

} // namespace

// Clears any earlier archive first. The file is owned through a deleter that closes it, and its
// size comes from fstat; a failed open or fstat returns false.
bool zip_archive::open(const std::string& path) {
    entries.clear();
    image.clear();
    file.reset(open_regular_file(path), [](FILE* f) {
        if (f) std::fclose(f);
    });
    struct stat st {};
    if (!file || fstat(fileno(file.get()), &st) != 0 || st.st_size < 0) return false;
    size = uint64_t(st.st_size);
    return read_directory();
}

// Resetting file makes read_at serve every read from image.
bool zip_archive::parse(std::vector<uint8_t> bytes) {
    entries.clear();
    file.reset();
    image = std::move(bytes);
    size = image.size();
    return read_directory();
}

// Every read is bounds-checked against size first. pread may return fewer bytes than asked, so it
// loops; 0 or an error fails. pread leaves the file position untouched.
bool zip_archive::read_at(uint64_t at, void* to, uint64_t len) const {
    if (!within(at, len, size)) return false;
    if (!file) {
        if (len) std::memcpy(to, image.data() + at, size_t(len));
        return true;
    }
    auto* out = static_cast<uint8_t*>(to);
    while (len > 0) {
        const ssize_t n = pread(fileno(file.get()), out, size_t(len), off_t(at));
        if (n <= 0) return false;
        out += n;
        at += uint64_t(n);
        len -= uint64_t(n);
    }
    return true;
}

bool zip_archive::read_directory() {
    if (size < end_record_size) return false;

    // The end record sits before a comment of at most 65535 bytes.
    const uint64_t tail_size = std::min<uint64_t>(size, end_record_size + max_comment_size);
    std::vector<uint8_t> tail(tail_size);
    if (!read_at(size - tail_size, tail.data(), tail_size)) return false;
    const uint8_t* end = nullptr;
    // Scans backwards from the last possible start, so the record nearest the end wins. With size
    // 22 the tail is 22 bytes and only index 0 is tested.
    for (uint64_t at = tail_size - end_record_size + 1; at-- > 0 && !end;)
        if (le32(&tail[at]) == sig_end) end = &tail[at];
    if (!end) return false;

    // Offset 10 holds the total entry count and offset 16 the directory's start offset.
    const unsigned count = le16(end + 10);
    uint64_t at = le32(end + 16);
    const uint64_t directory_start = at;
    entries.reserve(count);
    uint8_t h[central_header_size];
    std::string full;
    for (unsigned i = 0; i < count; ++i) {
        if (!read_at(at, h, central_header_size) || le32(h) != sig_central) return false;
        zip_entry e;
        e.method = le16(h + 10);
        e.crc32 = le32(h + 16);
        e.compressed_size = le32(h + 20);
        e.size = le32(h + 24);
        const uint64_t name_len = le16(h + 28);
        const uint64_t extra_len = le16(h + 30);
        const uint64_t comment_len = le16(h + 32);
        e.local_header_offset = le32(h + 42);
        const uint64_t name_at = at + central_header_size;
        full.resize(size_t(name_len));
        if (!read_at(name_at, full.data(), name_len)) return false;
        // Only the base name is kept, so two members in different folders can share a name.
        const size_t slash = full.find_last_of('/');
        e.name = slash == std::string::npos ? full : full.substr(slash + 1);
        entries.push_back(std::move(e));
        at = name_at + name_len + extra_len + comment_len;
        // Caps the bytes walked, whatever count the end record claims.
        if (at - directory_start > max_directory_size) return false;
    }
    return true;
}

// Negative window bits select raw deflate with no zlib header. out must already have the member's
// exact size, and input is read in chunks of at most 64 KiB. Success needs both the stream's end
// and exactly out.size() bytes produced.
bool zip_archive::inflate_member(uint64_t at, const zip_entry& e, std::vector<uint8_t>& out) const {
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) return false;
    uint8_t none = 0; // an empty member still needs somewhere to point
    zs.next_out = out.empty() ? &none : out.data();
    zs.avail_out = uInt(out.size());
    std::vector<uint8_t> chunk(std::min<uint64_t>(inflate_chunk, e.compressed_size));
    uint64_t left = e.compressed_size;
    int rc = Z_OK;
    while (rc == Z_OK && left > 0) {
        const uint64_t n = std::min<uint64_t>(left, chunk.size());
        if (!read_at(at, chunk.data(), n)) break;
        at += n;
        left -= n;
        zs.next_in = chunk.data();
        zs.avail_in = uInt(n);
        rc = inflate(&zs, left == 0 ? Z_FINISH : Z_NO_FLUSH);
        // Z_BUF_ERROR with output room left only means the input ran out, so reading continues.
        if (rc == Z_BUF_ERROR && zs.avail_out > 0) rc = Z_OK; // wants more input
    }
    const bool ok = rc == Z_STREAM_END && zs.total_out == out.size();
    inflateEnd(&zs);
    return ok;
}

bool zip_archive::extract(const zip_entry& e, std::vector<uint8_t>& out) const {
    const uint64_t at = e.local_header_offset;
    uint8_t h[local_header_size];
    if (!read_at(at, h, local_header_size) || le32(h) != sig_local) return false;
    // Name and extra lengths come from the local header, because they may differ from the central
    // directory's.
    const uint64_t data_at = at + local_header_size + le16(h + 26) + le16(h + 28);
    // Bounds and the member size limit are checked before anything is allocated.
    if (!within(data_at, e.compressed_size, size) || e.size > max_member_size) return false;

    if (e.method == 0) {
        // A stored member must have equal compressed and uncompressed sizes.
        if (e.compressed_size != e.size) return false;
        out.resize(e.size);
        if (!read_at(data_at, out.data(), e.size)) return false;
    } else if (e.method == 8) {
        // Rejects compressed sizes beyond deflate's worst case before inflating.
        if (e.compressed_size > max_deflated_size(e.size)) return false;
        out.assign(e.size, 0);
        if (!inflate_member(data_at, e, out)) return false;
    } else {
        return false;
    }
    // On a CRC mismatch the result is false, although out still holds the data.
    return uint32_t(crc32(0L, out.data(), uInt(out.size()))) == e.crc32;
}
