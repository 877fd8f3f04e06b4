#include "host/picture_decode.h"

#include <bit>
#include <csetjmp>
#include <new>

#include <jpeglib.h>
// jpeglib.h first: jerror.h relies on its types.
#include <jerror.h>
#include <png.h>

// libpng and libjpeg report an error by a longjmp back to the setjmp of the function that called
// them. A function that calls setjmp therefore holds nothing with a destructor, and everything
// that owns memory (the decoders' state, the pixels) lives in its caller.

namespace {

constexpr bool little_endian = std::endian::native == std::endian::little;

// A decoder's error text, kept where the longjmp does not go.
struct failure_text {
    char text[JMSG_LENGTH_MAX] = "";
    void set(const char* t) { std::snprintf(text, sizeof text, "%s", t); }
};

decoded_picture refused(std::string why) {
    decoded_picture p;
    p.refusal = std::move(why);
    return p;
}

decoded_picture does_not_decode(const char* format, const failure_text& f) {
    return refused(std::string("is a ") + format + " picture that does not decode (" + f.text +
                   ")");
}

bool too_large(uint32_t w, uint32_t h, int max_w, int max_h, decoded_picture& p) {
    if (w <= uint32_t(max_w) && h <= uint32_t(max_h)) return false;
    char why[120];
    std::snprintf(why, sizeof why, "is %ux%u; pictures may be at most %dx%d", w, h, max_w, max_h);
    p = refused(why);
    return true;
}

// ---- PNG ----

struct png_session {
    png_structp png = nullptr;
    png_infop info = nullptr;
    failure_text failure;
    ~png_session() { png_destroy_read_struct(&png, &info, nullptr); }
};

[[noreturn]] void png_fail(png_structp png, png_const_charp message) {
    static_cast<failure_text*>(png_get_error_ptr(png))->set(message);
    png_longjmp(png, 1);
}

void png_quiet(png_structp, png_const_charp) {}

bool png_read_size(png_session& s, std::FILE* file, uint32_t& w, uint32_t& h) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_init_io(s.png, file);
    png_read_info(s.png, s.info);
    w = png_get_image_width(s.png, s.info);
    h = png_get_image_height(s.png, s.info);
    return true;
}

// Every colour type and depth becomes 8-bit RGB (16-bit channels keep their high byte, alpha
// is dropped) with a zero fourth byte, ordered so that each pixel reads as 0x00RRGGBB.
bool png_read_rows(png_session& s, png_bytepp rows, uint32_t w) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_set_expand(s.png);
    png_set_strip_16(s.png);
    png_set_strip_alpha(s.png);
    png_set_gray_to_rgb(s.png);
    png_set_filler(s.png, 0, little_endian ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
    if (little_endian) png_set_bgr(s.png);
    png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    if (png_get_rowbytes(s.png, s.info) != size_t(w) * 4) png_error(s.png, "unexpected row size");
    png_read_image(s.png, rows);
    return true;
}

decoded_picture read_png(std::FILE* file, int max_w, int max_h) {
    png_session s;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s.failure, png_fail, png_quiet);
    if (s.png) s.info = png_create_info_struct(s.png);
    if (!s.info) throw std::bad_alloc();
    uint32_t w = 0, h = 0;
    if (!png_read_size(s, file, w, h)) return does_not_decode("PNG", s.failure);
    decoded_picture p;
    if (too_large(w, h, max_w, max_h, p)) return p;
    p.pixels.resize(size_t(w) * h);
    std::vector<png_bytep> rows(h);
    for (uint32_t y = 0; y < h; ++y)
        rows[y] = reinterpret_cast<png_bytep>(&p.pixels[size_t(y) * w]);
    if (!png_read_rows(s, rows.data(), w)) return does_not_decode("PNG", s.failure);
    p.width = int(w);
    p.height = int(h);
    return p;
}

// ---- JPEG ----

// More scans than any encoder writes; each scan of a progressive file is a pass over the
// whole picture, so a small file of many scans would stall the start-up.
constexpr int max_jpeg_scans = 500;

struct jpeg_session {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    failure_text failure;
    ~jpeg_session() { jpeg_destroy_decompress(&cinfo); } // harmless before the create
};

[[noreturn]] void jpeg_fail(j_common_ptr c) {
    auto* s = static_cast<jpeg_session*>(c->client_data);
    (*c->err->format_message)(c, s->failure.text);
    std::longjmp(s->jump, 1);
}

// A file cut short, or one whose pixel data ends before its size says, is refused rather than
// filled up with grey; other warnings pass quietly.
void jpeg_warn(j_common_ptr c, int level) {
    const int code = c->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) jpeg_fail(c);
}

void jpeg_quiet(j_common_ptr) {}

void jpeg_count_scans(j_common_ptr c) {
    if (reinterpret_cast<j_decompress_ptr>(c)->input_scan_number <= max_jpeg_scans) return;
    auto* s = static_cast<jpeg_session*>(c->client_data);
    std::snprintf(s->failure.text, sizeof s->failure.text, "more than %d scans", max_jpeg_scans);
    std::longjmp(s->jump, 1);
}

bool jpeg_read_size(jpeg_session& s, std::FILE* file) {
    if (setjmp(s.jump)) return false;
    s.cinfo.client_data = &s; // the create keeps it and the error manager
    jpeg_create_decompress(&s.cinfo);
    s.cinfo.progress = &s.progress;
    jpeg_stdio_src(&s.cinfo, file);
    jpeg_read_header(&s.cinfo, TRUE);
    return true;
}

bool is_cmyk(const jpeg_decompress_struct& c) {
    return c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
}

// x * y / 255, rounded.
uint32_t ink_product(uint32_t x, uint32_t y) {
    const uint32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

// Ink values as Adobe's CMYK files hold them (255 = no ink), black applied to each colour.
void cmyk_to_rgb(const uint8_t* cmyk, uint32_t* row, uint32_t w) {
    for (uint32_t x = 0; x < w; ++x, cmyk += 4)
        row[x] = ink_product(cmyk[0], cmyk[3]) << 16 | ink_product(cmyk[1], cmyk[3]) << 8 |
                 ink_product(cmyk[2], cmyk[3]);
}

// Grey and colour files come out as 0xXXRRGGBB words (X is libjpeg's filler), CMYK files
// through cmyk_row.
bool jpeg_read_rows(jpeg_session& s, uint32_t* pixels, uint8_t* cmyk_row) {
    if (setjmp(s.jump)) return false;
    jpeg_decompress_struct& c = s.cinfo;
    c.out_color_space = cmyk_row ? JCS_CMYK : little_endian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_start_decompress(&c);
    if (c.output_width != c.image_width || c.output_height != c.image_height ||
        c.output_components != 4)
        ERREXIT(&c, JERR_NOTIMPL);
    while (c.output_scanline < c.output_height) {
        uint32_t* row = pixels + size_t(c.output_scanline) * c.output_width;
        JSAMPROW target = cmyk_row ? cmyk_row : reinterpret_cast<JSAMPROW>(row);
        if (jpeg_read_scanlines(&c, &target, 1) != 1) ERREXIT(&c, JERR_INPUT_EOF);
        if (cmyk_row) cmyk_to_rgb(cmyk_row, row, c.output_width);
        for (uint32_t x = 0; x < c.output_width; ++x) row[x] &= 0xffffff;
    }
    return true;
}

decoded_picture read_jpeg(std::FILE* file, int max_w, int max_h) {
    jpeg_session s;
    s.cinfo.err = jpeg_std_error(&s.errors);
    s.errors.error_exit = jpeg_fail;
    s.errors.emit_message = jpeg_warn;
    s.errors.output_message = jpeg_quiet;
    s.progress.progress_monitor = jpeg_count_scans;
    if (!jpeg_read_size(s, file)) return does_not_decode("JPEG", s.failure);
    const uint32_t w = s.cinfo.image_width, h = s.cinfo.image_height;
    decoded_picture p;
    if (too_large(w, h, max_w, max_h, p)) return p;
    p.pixels.resize(size_t(w) * h);
    std::vector<uint8_t> cmyk_row(is_cmyk(s.cinfo) ? size_t(w) * 4 : 0);
    if (!jpeg_read_rows(s, p.pixels.data(), cmyk_row.empty() ? nullptr : cmyk_row.data()))
        return does_not_decode("JPEG", s.failure);
    p.width = int(w);
    p.height = int(h);
    return p;
}

} // namespace

decoded_picture read_picture(std::FILE* file, int max_width, int max_height) {
    uint8_t head[8] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    if (std::fseek(file, 0, SEEK_SET) != 0) return refused("cannot be read");
    try {
        if (got == sizeof head && png_sig_cmp(head, 0, sizeof head) == 0)
            return read_png(file, max_width, max_height);
        if (got >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff)
            return read_jpeg(file, max_width, max_height);
    } catch (const std::bad_alloc&) {
        return refused("is too large for the memory left");
    }
    return refused("is neither a PNG nor a JPEG picture");
}
