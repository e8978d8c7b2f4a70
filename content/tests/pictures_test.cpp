/*
 * Checks the PNG reading code against pictures built in memory. A PngSpec holds raw samples;
 * write_png turns it into the bytes of a file and reference_pixels into the RGBA bytes expected
 * from it, so the decoder is compared with a separate working of the PNG rules. The damaged-file
 * test edits finished files by byte offset and relies on the exact layout write_png produces. The
 * sheet tests use pictures whose colours give away their position to check how sprites are cut
 * out. Tests of the client.kdl reader close the file.
 */
#include "content/format/pictures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace qm::content;

namespace {

// ---------------------------------------------------------------------------
// A small PNG writer, so that every colour type, bit depth, transparency
// chunk and interlacing can be made exactly as wanted, with the pixels
// each one must decode to worked out from the PNG rules alone.
// ---------------------------------------------------------------------------

enum ColorType : uint8_t { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };

// Samples are kept at their own bit depth, not widened. There must be width × height × channels of
// them, each below 2 to the power of bit_depth, as the writer indexes and packs them unchecked.
// The defaults describe a single 8-bit grey pixel that still lacks its sample.
struct PngSpec {
    uint32_t width = 1;
    uint32_t height = 1;
    uint8_t color_type = Grey;
    uint8_t bit_depth = 8;
    bool interlaced = false;
    std::vector<uint16_t> samples;                   // Row by row, pixel by pixel, channel by channel.
    std::vector<std::array<uint8_t, 3>> palette;     // PLTE entries.
    std::optional<std::vector<uint16_t>> transparency; // tRNS: palette alphas, or the one transparent colour.
};

int channels_of(uint8_t color_type)
{
    switch (color_type) {
    case Grey: return 1;
    case Rgb: return 3;
    case Palette: return 1;
    case GreyAlpha: return 2;
    default: return 4;
    }
}

// PNG stores its numbers with the high byte first: 16384, which is 0x4000, becomes 00 00 40 00.
void put_u32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// The length counts the data alone, while the checksum covers the type letters and the data: 13
// and 17 bytes for IHDR. The type must have four letters; the zero that ends the C string isn't
// copied.
void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    put_u32(out, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put_u32(out, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// The scanlines (each with filter byte 0) of the pixels at x0, x0+dx, ... of
// rows y0, y0+dy, ...: the whole picture, or one pass of Adam7.
void append_scanlines(const PngSpec& spec, uint32_t x0, uint32_t y0, uint32_t dx, uint32_t dy, std::vector<uint8_t>& out)
{
    const int channels = channels_of(spec.color_type);
    for (uint32_t y = y0; y < spec.height; y += dy) {
        // A pass whose first column lies beyond the right edge has no scanlines at all, so not
        // even the filter byte may be written. A picture 3 pixels wide has nothing in the pass
        // that starts at column 4.
        if (x0 >= spec.width)
            return;
        out.push_back(0);
        // Started afresh for each row, because every scanline begins on a byte boundary.
        uint32_t bits = 0;
        uint32_t bit_count = 0;
        for (uint32_t x = x0; x < spec.width; x += dx) {
            for (int c = 0; c < channels; ++c) {
                const uint16_t sample = spec.samples[(size_t(y) * spec.width + x) * channels + c];
                if (spec.bit_depth == 16) {
                    out.push_back(uint8_t(sample >> 8));
                    out.push_back(uint8_t(sample));
                } else {
                    // The first pixel ends up in the highest bits: the 2-bit samples 1, 2, 3, 0
                    // pack into 01101100, or 0x6c. The depths that come here, 1, 2, 4 and 8,
                    // divide 8, so bit_count meets 8 exactly. A sample too large for its depth
                    // would spill into its neighbour.
                    bits = (bits << spec.bit_depth) | sample;
                    bit_count += spec.bit_depth;
                    if (bit_count == 8) {
                        out.push_back(uint8_t(bits));
                        bits = bit_count = 0;
                    }
                }
            }
        }
        // Fills up the last byte of the row with zeros on the right. With 11 pixels of 1 bit, 3
        // bits are left over and move up by 5.
        if (bit_count > 0)
            out.push_back(uint8_t(bits << (8 - bit_count)));
    }
}

// Puts the chunks in the order PNG demands: IHDR first, PLTE before tRNS, both before IDAT, and
// IEND last. The spec isn't checked, so a picture that a decoder must refuse can be written too.
std::vector<uint8_t> write_png(const PngSpec& spec)
{
    std::vector<uint8_t> out = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    std::vector<uint8_t> header;
    put_u32(header, spec.width);
    put_u32(header, spec.height);
    header.insert(header.end(), { spec.bit_depth, spec.color_type, 0, 0, uint8_t(spec.interlaced ? 1 : 0) });
    put_chunk(out, "IHDR", header);
    if (!spec.palette.empty()) {
        std::vector<uint8_t> entries;
        for (const auto& entry : spec.palette)
            entries.insert(entries.end(), entry.begin(), entry.end());
        put_chunk(out, "PLTE", entries);
    }
    if (spec.transparency) {
        std::vector<uint8_t> data;
        for (uint16_t value : *spec.transparency) {
            // A palette has one alpha byte per entry, while grey and RGB give each channel of the
            // transparent colour two bytes at any bit depth.
            if (spec.color_type == Palette) {
                data.push_back(uint8_t(value));
            } else {
                data.push_back(uint8_t(value >> 8));
                data.push_back(uint8_t(value));
            }
        }
        put_chunk(out, "tRNS", data);
    }
    std::vector<uint8_t> raw;
    if (spec.interlaced) {
        // Each row holds the first column, first row, column step and row step of an Adam7 pass.
        // Together the passes visit every pixel once, and their scanlines follow each other in one
        // stream, so the order must stay.
        const uint32_t passes[7][4] = { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 },
            { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };
        for (const auto& pass : passes)
            append_scanlines(spec, pass[0], pass[1], pass[2], pass[3], raw);
    } else {
        append_scanlines(spec, 0, 0, 1, 1, raw);
    }
    uLongf packed_size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    // An ASSERT can't be used in a function that returns a value, so a failure is recorded and the
    // work goes on. compress also sets packed_size to the length really used, to which the buffer
    // is then cut.
    EXPECT_EQ(compress(packed.data(), &packed_size, raw.data(), uLong(raw.size())), Z_OK);
    packed.resize(packed_size);
    put_chunk(out, "IDAT", packed);
    put_chunk(out, "IEND", {});
    return out;
}

// Widens a sample of `depth` bits to 8 bits the way PNG defines it: low
// depths by repeating the bits, 16 bits by keeping the high byte.
uint8_t widen(uint16_t sample, uint8_t depth)
{
    // The factors are 255 divided by the highest sample, which is 1, 3 or 15. A 2-bit sample of 2
    // becomes 170, the bits 10 four times over.
    switch (depth) {
    case 1: return uint8_t(sample * 255);
    case 2: return uint8_t(sample * 85);
    case 4: return uint8_t(sample * 17);
    case 16: return uint8_t(sample >> 8);
    default: return uint8_t(sample);
    }
}

// The RGBA pixels a PNG decoder must give for `spec`.
std::vector<uint8_t> reference_pixels(const PngSpec& spec)
{
    const int channels = channels_of(spec.color_type);
    std::vector<uint8_t> out;
    for (size_t pixel = 0; pixel < size_t(spec.width) * spec.height; ++pixel) {
        const uint16_t* s = &spec.samples[pixel * channels];
        switch (spec.color_type) {
        case Grey: {
            const uint8_t g = widen(s[0], spec.bit_depth);
            // Compared before widening: the 16-bit samples 0x1234 and 0x1235 both widen to 0x12,
            // yet only the one equal to the tRNS value is transparent.
            const bool clear = spec.transparency && (*spec.transparency)[0] == s[0];
            out.insert(out.end(), { g, g, g, uint8_t(clear ? 0 : 255) });
            break;
        }
        case Rgb: {
            const bool clear = spec.transparency && (*spec.transparency)[0] == s[0] && (*spec.transparency)[1] == s[1]
                && (*spec.transparency)[2] == s[2];
            out.insert(out.end(), { widen(s[0], spec.bit_depth), widen(s[1], spec.bit_depth), widen(s[2], spec.bit_depth),
                                      uint8_t(clear ? 0 : 255) });
            break;
        }
        case Palette: {
            const auto& entry = spec.palette[s[0]];
            // tRNS may be shorter than the palette, and entries past its end are opaque.
            const bool has_alpha = spec.transparency && s[0] < spec.transparency->size();
            out.insert(out.end(), { entry[0], entry[1], entry[2], uint8_t(has_alpha ? (*spec.transparency)[s[0]] : 255) });
            break;
        }
        case GreyAlpha: {
            const uint8_t g = widen(s[0], spec.bit_depth);
            out.insert(out.end(), { g, g, g, widen(s[1], spec.bit_depth) });
            break;
        }
        default:
            for (int c = 0; c < 4; ++c)
                out.push_back(widen(s[c], spec.bit_depth));
        }
    }
    return out;
}

// A picture whose samples vary in every channel, row and column, and whose
// 16-bit samples differ in their high and low bytes.
PngSpec patterned(uint8_t color_type, uint8_t depth, uint32_t width, uint32_t height)
{
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.color_type = color_type;
    spec.bit_depth = depth;
    const int channels = channels_of(color_type);
    // Palettes stop at 7 colours, which keeps the formulas below within a byte: at i = 6 they give
    // 190, 80 and 36. Depths 1 and 2 allow only 2 and 4 colours.
    const uint32_t limit = color_type == Palette ? std::min<uint32_t>(1u << depth, 7) : (1u << depth);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                spec.samples.push_back(uint16_t((x * 7 + y * 13 + uint32_t(c) * 5 + x * y) % limit));
    if (color_type == Palette)
        for (uint32_t i = 0; i < limit; ++i)
            spec.palette.push_back({ uint8_t(10 + i * 30), uint8_t(200 - i * 20), uint8_t(i * i) });
    return spec;
}

// A view, not a copy. A temporary passed in lives only to the end of the statement, so what a
// decoder returns must not point into these bytes.
std::span<const uint8_t> as_span(const std::vector<uint8_t>& bytes)
{
    return { bytes.data(), bytes.size() };
}

} // namespace

TEST(DecodePng, EveryColourTypeAndDepthGivesRgba)
{
    struct Case {
        const char* what;
        PngSpec spec;
    };
    std::vector<Case> cases;
    // The pairs of colour type and depth that PNG allows. The 15 pairs, each with and without
    // interlacing, make 30 cases.
    const std::pair<uint8_t, std::vector<uint8_t>> kinds[] = {
        { Grey, { 1, 2, 4, 8, 16 } },
        { Rgb, { 8, 16 } },
        { Palette, { 1, 2, 4, 8 } },
        { GreyAlpha, { 8, 16 } },
        { Rgba, { 8, 16 } },
    };
    for (const auto& [type, depths] : kinds) {
        for (uint8_t depth : depths) {
            for (bool interlaced : { false, true }) {
                // Neither 11 nor 9 is a multiple of 8, so rows at depths below 8 end in a partly
                // filled byte, while each of the seven Adam7 passes still has pixels.
                PngSpec spec = patterned(type, depth, 11, 9);
                spec.interlaced = interlaced;
                cases.push_back({ "plain", spec });
            }
        }
    }
    // Transparency chunks turn into an alpha channel.
    {
        PngSpec spec = patterned(Grey, 2, 5, 3);
        spec.transparency = std::vector<uint16_t> { 3 };
        cases.push_back({ "grey 2 with tRNS", spec });
        spec = patterned(Grey, 16, 5, 3);
        // Two samples that differ only in the low byte: a decoder that cut them to 8 bits before
        // looking at tRNS would make both transparent.
        spec.samples[4] = 0x1234;
        spec.samples[5] = 0x1235;
        spec.transparency = std::vector<uint16_t> { 0x1234 };
        cases.push_back({ "grey 16 with tRNS", spec });
        spec = patterned(Rgb, 8, 5, 3);
        spec.transparency = std::vector<uint16_t> { spec.samples[3], spec.samples[4], spec.samples[5] };
        cases.push_back({ "rgb 8 with tRNS", spec });
        spec = patterned(Palette, 4, 5, 3);
        spec.transparency = std::vector<uint16_t> { 0, 128, 255, 7 };
        cases.push_back({ "palette 4 with tRNS shorter than the palette", spec });
    }
    for (const Case& c : cases) {
        const std::string label = std::string(c.what) + " type " + std::to_string(c.spec.color_type) + " depth "
            + std::to_string(c.spec.bit_depth) + (c.spec.interlaced ? " interlaced" : "");
        const auto picture = decode_png("test.png", as_span(write_png(c.spec)));
        ASSERT_TRUE(picture) << label << ": " << picture.error().message;
        EXPECT_EQ(picture->width, c.spec.width) << label;
        EXPECT_EQ(picture->height, c.spec.height) << label;
        EXPECT_EQ(picture->pixels, reference_pixels(c.spec)) << label;

        // The opaque decoding gives the same colours, without the alpha.
        const auto opaque = decode_opaque_png("test.png", as_span(write_png(c.spec)));
        ASSERT_TRUE(opaque) << label << ": " << opaque.error().message;
        EXPECT_EQ(opaque->width, c.spec.width) << label;
        EXPECT_EQ(opaque->height, c.spec.height) << label;
        // Drops every fourth byte of the RGBA result. For the tRNS cases this means that a
        // transparent pixel keeps its own colour in the opaque decoding and isn't blended with a
        // background.
        std::vector<uint8_t> colours;
        for (size_t i = 0; i < picture->pixels.size(); i += 4)
            colours.insert(colours.end(), picture->pixels.begin() + ptrdiff_t(i), picture->pixels.begin() + ptrdiff_t(i) + 3);
        EXPECT_EQ(opaque->pixels, colours) << label;
    }
}

TEST(DecodePng, SmallPicturesByHand)
{
    PngSpec grey;
    grey.samples = { 200 };
    PngSpec palette;
    palette.width = 3;
    palette.color_type = Palette;
    palette.samples = { 2, 0, 1 };
    palette.palette = { { 1, 2, 3 }, { 4, 5, 6 }, { 7, 8, 9 } };
    // Sample 2 lies past the end of this list and is opaque, 0 gets alpha 0 and 1 gets 99, so the
    // samples 2, 0, 1 give the alphas 255, 0, 99.
    palette.transparency = std::vector<uint16_t> { 0, 99 };
    PngSpec deep;
    deep.color_type = Rgba;
    deep.bit_depth = 16;
    deep.samples = { 0xff01, 0x80fe, 0x0177, 0x7f00 };
    const struct {
        PngSpec spec;
        std::vector<uint8_t> pixels;
    } cases[] = {
        { grey, { 200, 200, 200, 255 } },
        { palette, { 7, 8, 9, 255, 1, 2, 3, 0, 4, 5, 6, 99 } },
        { deep, { 0xff, 0x80, 0x01, 0x7f } },
    };
    for (const auto& c : cases) {
        const auto picture = decode_png("small.png", as_span(write_png(c.spec)));
        ASSERT_TRUE(picture) << picture.error().message;
        EXPECT_EQ(picture->pixels, c.pixels);
    }
}

TEST(DecodePng, DamagedFilesAreErrorsWithoutPosition)
{
    const std::vector<uint8_t> good = write_png(patterned(Rgb, 8, 8, 8));
    std::vector<uint8_t> bad_crc = good;
    // 8 bytes of signature, 4 of length, 4 of type and 13 of data come first, so the checksum
    // fills bytes 29 to 32.
    bad_crc[29] ^= 0x55; // Inside the IHDR checksum.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + long(good.size() / 2));
    std::vector<uint8_t> no_signature = good;
    no_signature[1] = 'Q';
    PngSpec wide = patterned(Grey, 8, 1, 1);
    wide.width = max_picture_side + 1;
    // write_png reads a sample for every pixel, so the widened row needs them all; the added ones
    // are zero.
    wide.samples.resize(wide.width);
    // Within the side limits, but a gigabyte once decoded: refused before
    // anything is allocated for it.
    PngSpec huge = patterned(Rgba, 8, 1, 1);
    std::vector<uint8_t> huge_file = write_png(huge);
    const uint32_t side = max_picture_side;
    // Width and height are the first data of IHDR, at bytes 16 and 20. A side of 16384 is still
    // within the side limit, but 16384 × 16384 × 4 is 2^30 bytes.
    for (int i = 0; i < 4; ++i) {
        huge_file[16 + i] = uint8_t(side >> (24 - 8 * i));
        huge_file[20 + i] = uint8_t(side >> (24 - 8 * i));
    }
    // The checksum has to fit the new size, or the file would be refused for that instead. It runs
    // from the type at byte 12 over 4 + 13 = 17 bytes.
    const uint32_t header_crc = uint32_t(crc32(0, huge_file.data() + 12, 17));
    for (int i = 0; i < 4; ++i)
        huge_file[29 + i] = uint8_t(header_crc >> (24 - 8 * i));

    // Compressed pixels that are not zlib data, under a correct checksum: the
    // fault comes up while the rows are decoded.
    std::vector<uint8_t> bad_pixels = write_png(patterned(Rgba, 8, 40, 40));
    const size_t idat = size_t(std::search(bad_pixels.begin(), bad_pixels.end(), std::begin("IDAT"), std::end("IDAT") - 1)
        - bad_pixels.begin());
    // The length stands in the four bytes before the type, and the data starts four bytes after
    // idat.
    const size_t idat_length = size_t(bad_pixels[idat - 4]) << 24 | size_t(bad_pixels[idat - 3]) << 16
        | size_t(bad_pixels[idat - 2]) << 8 | bad_pixels[idat - 1];
    // Only the second half of the data is overwritten, so the zlib stream begins properly and
    // breaks later on.
    for (size_t i = idat + 4 + idat_length / 2; i < idat + 4 + idat_length; ++i)
        bad_pixels[i] = uint8_t(i * 37);
    const uint32_t idat_crc = uint32_t(crc32(0, bad_pixels.data() + idat, uInt(idat_length + 4)));
    for (int i = 0; i < 4; ++i)
        bad_pixels[idat + 4 + idat_length + size_t(i)] = uint8_t(idat_crc >> (24 - 8 * i));

    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string message; // Empty: the decoder's own words.
    } cases[] = {
        { "damaged pixels", bad_pixels, "" },
        { "empty", {}, "" },
        { "no signature", no_signature, "" },
        { "bad checksum", bad_crc, "" },
        { "truncated", truncated, "" },
        { "too wide", write_png(wide), "a picture of 16385x1 pixels, over the limit of 16384 pixels a side" },
        { "too many bytes", huge_file, "too big" },
    };
    for (const auto& c : cases) {
        const auto picture = decode_png("pictures/skin.png", as_span(c.bytes));
        ASSERT_FALSE(picture) << c.what;
        EXPECT_EQ(picture.error().name, "pictures/skin.png") << c.what;
        // A binary file has no line or column to point at, so the error carries just the name,
        // handed through unchanged, and a message.
        EXPECT_FALSE(picture.error().position) << c.what;
        if (c.message.empty())
            EXPECT_FALSE(picture.error().message.empty()) << c.what;
        else
            EXPECT_EQ(picture.error().message, c.message) << c.what;
    }
}

namespace {

// A 512 × 512 RGBA sheet whose every pixel tells where it lies: red and
// green the low bytes of x and y, blue their high bits. Alpha is 0
// everywhere except where `visible` says.
std::vector<uint8_t> sheet_png(uint32_t width, uint32_t height, bool (*visible)(uint32_t x, uint32_t y))
{
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.color_type = Rgba;
    // Blue holds bit 8 of x in its lowest bit and bit 8 of y in the next. Pixel (451, 34) becomes
    // red 195, green 34, blue 1, and pixel (480, 511) has blue 3.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            spec.samples.insert(spec.samples.end(),
                { uint16_t(x & 255), uint16_t(y & 255), uint16_t((x >> 8) | (y >> 8) << 1), uint16_t(visible(x, y) ? 255 : 0) });
    return write_png(spec);
}

} // namespace

TEST(CutSpriteSheet, SpritesComeOutRowByRow)
{
    // Sprite 0 is visible everywhere, sprite 5 only at its bottom-right
    // pixel; every other sprite is transparent, its colours not zero.
    const auto page = cut_sprite_sheet("sprites/000.png", as_span(sheet_png(512, 512, [](uint32_t x, uint32_t y) {
        return (x < 32 && y < 32) || (x == 5 * 32 + 31 && y == 31);
    })));
    ASSERT_TRUE(page) << page.error().message;
    // A sheet holds 16 × 16 = 256 sprites, and each takes 32 × 32 × 4 = 4096 bytes in one run,
    // with 128 bytes to a row.
    ASSERT_EQ(page->pixels.size(), 256u * 4096u);

    // Sprite 17 is the block at column 1, row 1: its first row is sheet row
    // 32, pixels 32 to 63.
    const uint8_t* sprite17 = &page->pixels[17 * 4096];
    for (uint32_t x = 0; x < 32; ++x) {
        EXPECT_EQ(sprite17[x * 4], 32 + x);
        EXPECT_EQ(sprite17[x * 4 + 1], 32);
    }
    // The last row of sprite 255 is sheet row 511, pixels 480 to 511.
    const uint8_t* last_row = &page->pixels[255 * 4096 + 31 * 128];
    for (uint32_t x = 0; x < 32; ++x) {
        EXPECT_EQ(last_row[x * 4], uint8_t(480 + x));
        EXPECT_EQ(last_row[x * 4 + 1], uint8_t(511));
        EXPECT_EQ(last_row[x * 4 + 2], 3);
    }
    // Sprite 30 is row 1, column 14: its pixel (3, 2) is sheet pixel (451, 34).
    const uint8_t* pixel = &page->pixels[30 * 4096 + 2 * 128 + 3 * 4];
    EXPECT_EQ(pixel[0], uint8_t(451));
    EXPECT_EQ(pixel[1], 34);
    EXPECT_EQ(pixel[2], 1);

    // Only alpha counts: sprites with colour but no visible pixel are empty, and the very last
    // pixel of sprite 5 is enough to make it not empty.
    for (size_t i = 0; i < 256; ++i)
        EXPECT_EQ(page->not_empty[i], i == 0 || i == 5) << "sprite " << i;
}

TEST(CutSpriteSheet, OtherSizesAreRefused)
{
    const auto hidden = [](uint32_t, uint32_t) { return false; };
    const struct {
        uint32_t width;
        uint32_t height;
        const char* message;
    } cases[] = {
        { 256, 512, "a sheet is 512×512, not 256×512" },
        { 512, 511, "a sheet is 512×512, not 512×511" },
        { 513, 512, "a sheet is 512×512, not 513×512" },
    };
    for (const auto& c : cases) {
        const auto page = cut_sprite_sheet("sprites/003.png", as_span(sheet_png(c.width, c.height, hidden)));
        ASSERT_FALSE(page);
        EXPECT_EQ(page.error().name, "sprites/003.png");
        EXPECT_FALSE(page.error().position);
        EXPECT_EQ(page.error().message, c.message);
    }
}

TEST(CutSpriteSheet, DecodeErrorsPassThrough)
{
    const std::vector<uint8_t> junk = { 'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g' };
    const auto page = cut_sprite_sheet("sprites/001.png", as_span(junk));
    const auto picture = decode_png("sprites/001.png", as_span(junk));
    ASSERT_FALSE(page);
    ASSERT_FALSE(picture);
    // Equal messages show that the cutter hands on the decoder's error and doesn't replace it with
    // its own complaint about the size.
    EXPECT_EQ(page.error().message, picture.error().message);
    EXPECT_EQ(page.error().name, "sprites/001.png");
}

TEST(ParseClientInfo, ReadsBothNodesInEitherOrder)
{
    // The expected values stand in the order dat, spr, pic, sprite count. 4294967295 is the
    // highest 32-bit number and 65535 the highest 16-bit one, while 0 is accepted both for a
    // signature and for the sprite count.
    const struct {
        const char* text;
        ClientInfo info;
    } cases[] = {
        { "signatures dat=1 spr=2 pic=3\nsprites 700", { 1, 2, 3, 700 } },
        { "sprites 0\nsignatures pic=4294967295 spr=0 dat=17", { 17, 0, 4294967295u, 0 } },
        { "sprites 65535; signatures dat=1 spr=2 pic=3", { 1, 2, 3, 65535 } },
    };
    for (const auto& c : cases) {
        const auto info = parse_client_info(Source { "client.kdl", c.text });
        ASSERT_TRUE(info) << c.text << ": " << describe_content_error(info.error());
        EXPECT_EQ(info->dat, c.info.dat);
        EXPECT_EQ(info->spr, c.info.spr);
        EXPECT_EQ(info->pic, c.info.pic);
        EXPECT_EQ(info->sprite_count, c.info.sprite_count);
    }
}

TEST(ParseClientInfo, FaultsNameTheirPlace)
{
    // A missing node has no place to point at, so only the file name is given. A missing property
    // is placed at its node, and with all three missing, dat is the one named. A second sprites
    // node is reported just like an unknown one. Children are refused even when the braces are
    // empty.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        { "", "client.kdl: no `sprites`" },
        { "signatures dat=1 spr=2 pic=3", "client.kdl: no `sprites`" },
        { "sprites 5", "client.kdl: no `signatures`" },
        { "sprites 5\nsprites 6", "client.kdl:2:1: `sprites` isn't expected here" },
        { "sprites 5\nsignatures dat=1 spr=2 pic=3\nsignatures dat=1 spr=2 pic=3",
            "client.kdl:3:1: `signatures` isn't expected here" },
        { "sprites 5\nfonts 3", "client.kdl:2:1: `fonts` isn't expected here" },
        { "sprites 5\nsignatures dat=1 spr=2", "client.kdl:2:1: `signatures` needs `pic=`" },
        { "sprites 5\nsignatures", "client.kdl:2:1: `signatures` needs `dat=`" },
        { "sprites 5\nsignatures dat=1 spr=2 pic=\"3\"", "client.kdl:2:24: a number expected, not \"3\"" },
        { "sprites 5\nsignatures dat=1 spr=2 pic=-1", "client.kdl:2:24: -1 is out of range" },
        { "sprites 5\nsignatures dat=1 spr=2 pic=3 sig=4", "client.kdl:2:30: unknown property `sig`" },
        { "sprites 5\nsignatures 9 dat=1 spr=2 pic=3", "client.kdl:2:12: `signatures` takes no more arguments" },
        { "sprites 5 { }", "client.kdl:1:11: `sprites` has no children" },
        { "sprites 65536", "client.kdl:1:9: 65536 is out of range" },
        { "sprites", "client.kdl:1:1: `sprites` needs another argument" },
        { "sprites 1 2", "client.kdl:1:11: `sprites` takes no more arguments" },
    };
    for (const auto& c : cases) {
        const auto info = parse_client_info(Source { "client.kdl", c.text });
        ASSERT_FALSE(info) << c.text;
        EXPECT_EQ(describe_content_error(info.error()), c.error) << c.text;
    }
}
