// Any bytes as help markup, laid out at any width and drawn: the layout
// must never crash, every text run must hold text, and no run may hold a
// line break (a newline always ends the line).

#include "client/ui/help_text.h"
#include "render/assets.h"
#include "render/draw_list.h"
#include "render/painter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Four fonts whose glyphs have different widths, so that wrapping has
// something to measure; the fuzzer needs no content folder.
const qm::render::Assets& fuzz_assets()
{
    static const qm::render::Assets assets = [] {
        qm::render::Assets made;
        for (const qm::render::FontRecord& record : qm::render::font_records) {
            qm::content::Picture picture;
            picture.width = record.cell_width * 16;
            picture.height = record.cell_height * 14;
            picture.pixels.assign(size_t(picture.width) * picture.height * 4, 0);
            for (uint32_t cell = 0; cell < 16 * 14; ++cell) {
                const uint32_t x = (cell % 16) * record.cell_width + cell % record.cell_width;
                const uint32_t y = (cell / 16) * record.cell_height + cell % record.cell_height;
                const size_t at = (size_t(y) * picture.width + x) * 4;
                picture.pixels[at] = 255;
                picture.pixels[at + 3] = 255;
            }
            made.fonts.push_back(qm::render::font_from_picture(std::move(picture), record));
        }
        return made;
    }();
    return assets;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int32_t width = int16_t(uint16_t(data[0]) | uint16_t(data[1]) << 8);
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    const qm::render::Assets& assets = fuzz_assets();
    const auto runs = qm::client::layout_help_text(assets, text, width);
    for (const qm::client::HelpRun& run : runs)
        if (const auto* piece = std::get_if<qm::client::HelpTextRun>(&run))
            if (piece->text.empty() || piece->text.find('\n') != std::string::npos)
                std::abort();
    (void)qm::client::help_runs_extent(assets, runs);
    qm::render::DrawList list = qm::render::make_draw_list({ 400, 300 });
    qm::render::Painter painter = qm::render::make_painter(list, &assets);
    qm::client::draw_help_runs(painter, runs, { 4, 4, 392, 292 });
    return 0;
}
