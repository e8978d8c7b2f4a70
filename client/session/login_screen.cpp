#include "client/session/login_screen.h"

#include "client/console/console.h"
#include "client/screen/game_screen.h"
#include "client/ui/skin_frame.h"
#include "client/ui/skin_names.h"
#include "render/assets.h"
#include "render/scaling.h"
#include "render/surface.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace qm::client {

namespace {

constexpr std::array<std::string_view, 6> menu_labels { "Enter Game", "Access Account", "Options", "Info",
    "Recordings", "Exit Game" };

// The background picture stretched to the window with the bilinear
// stretch of the map view; none for an empty picture or window. The
// background is opaque: the stretch works on its colours.
render::SharedPicture stretch_background(const render::RgbSurface& colours, int32_t width, int32_t height)
{
    if (colours.width <= 0 || colours.height <= 0 || width <= 0 || height <= 0)
        return nullptr;
    auto picture = std::make_shared<content::Picture>();
    picture->width = uint32_t(width);
    picture->height = uint32_t(height);
    picture->pixels.resize(size_t(width) * size_t(height) * 4);
    // The stretch goes a band of rows at a time through one small surface,
    // the band's rows being the target's rows from its top: the whole
    // window's stretch in colour alone would be memory as large as the
    // frame, fresh for the first picture, whose pages the system hands out
    // one by one at a cost.
    constexpr int32_t band_rows = 16;
    render::RgbSurface band = render::make_surface(width, std::min(band_rows, height));
    render::StretchPlan plan;
    render::StretchLines lines;
    uint8_t* out = picture->pixels.data();
    for (int32_t top = 0; top < height; top += band_rows) {
        render::plan_stretch(plan, colours, band, 0, -top, width, height);
        render::stretch_rows(plan, lines, colours, band, 0, band.height);
        const size_t pixels = size_t(width) * size_t(std::min(band_rows, height - top));
        const uint8_t* in = band.pixels.data();
        for (size_t i = 0; i < pixels; ++i, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 255;
        }
    }
    return picture;
}

// The last few stretched backgrounds, most recent first. An idle login
// screen is drawn again every tenth of a second and a resize passes through
// many sizes, so the stretch is kept rather than made for every frame; the
// same shared picture also lets the frame comparison stop at its identity.
// One cache for the process (the drawing may come from any thread), behind
// a mutex.
struct StretchedBackground {
    std::shared_ptr<const render::RgbSurface> source; // Kept, so that its address stays its own.
    int32_t width = 0;
    int32_t height = 0;
    render::SharedPicture picture;
};

constexpr size_t background_cache_size = 4;

render::SharedPicture cached_background(const std::shared_ptr<const render::RgbSurface>& source, int32_t width, int32_t height)
{
    static std::mutex mutex;
    static std::vector<StretchedBackground> cache;
    const auto take_cached = [&]() -> render::SharedPicture {
        const auto found = std::find_if(cache.begin(), cache.end(), [&](const StretchedBackground& entry) {
            return entry.source == source && entry.width == width && entry.height == height;
        });
        if (found == cache.end())
            return nullptr;
        std::rotate(cache.begin(), found, found + 1);
        return cache.front().picture;
    };
    {
        const std::lock_guard lock(mutex);
        if (render::SharedPicture cached = take_cached())
            return cached;
    }
    // The stretch takes milliseconds at a large window: it is made without
    // the lock, so that a thread drawing a known size is not held up.
    render::SharedPicture picture = stretch_background(*source, width, height);
    if (!picture)
        return nullptr;
    const std::lock_guard lock(mutex);
    // Another thread may have stretched the same size meanwhile: one entry
    // is kept, so that frames of that size share one picture.
    if (render::SharedPicture cached = take_cached())
        return cached;
    if (cache.size() == background_cache_size)
        cache.pop_back();
    cache.insert(cache.begin(), StretchedBackground { source, width, height, picture });
    return picture;
}

// The frame around the menu: corners, edges and the filled inside, one
// button's row taller with the "Recordings" button.
void draw_menu_frame(render::Painter& painter, const GameScreen& screen, int32_t height)
{
    const int32_t r = screen.recordings.folder ? 1 : 0;
    const int32_t h = 160 + 30 * r;
    // The inside is 106 pixels wide and h high, between 5 and 6-pixel edges.
    render::push_skin_pieces(painter, frame_placements(5 + 106 + 6, 5 + h + 6, menu_frame, menu_centre), 60,
        height - 240 - 30 * r);
}

int32_t line_width(const render::Font& font, std::string_view line)
{
    return line.empty() ? 0 : render::text_width(font, line) - font.spacing;
}

// The lines of the message of the day, split at every line break.
std::vector<std::string_view> notice_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return lines;
        start = end + 1;
    }
}

struct NoticeLink {
    std::string_view text; // A slice of the message.
    render::Rect rect;     // Where it is drawn.
};

std::vector<NoticeLink> notice_links(const render::Font& font, const LoginNoticeLayout& layout)
{
    std::vector<NoticeLink> links;
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        const std::string_view line = layout.lines[i];
        for (const std::string_view word : url_words(line)) {
            const size_t offset = size_t(word.data() - line.data());
            const int32_t before = offset == 0 ? 0 : render::text_width(font, line.substr(0, offset));
            links.push_back({ word,
                { layout.x + 4 + before, layout.y + 3 + 11 * int32_t(i), line_width(font, word), 11 } });
        }
    }
    return links;
}

} // namespace

std::optional<LoginNoticeLayout> login_notice_layout(const render::Assets& assets, const GameScreen& screen, int32_t width)
{
    if (!screen.login.motd_text || screen.login.motd_text->empty())
        return std::nullopt;
    const render::Font& font = render::font_by_number(assets, 0);
    LoginNoticeLayout layout;
    layout.lines = notice_lines(*screen.login.motd_text);
    int32_t widest = 0;
    for (const std::string_view line : layout.lines)
        widest = std::max(widest, line_width(font, line));
    layout.w = widest + 8;
    layout.h = 11 * int32_t(layout.lines.size()) + 7;
    layout.x = std::max(2, width - layout.w - 2);
    layout.y = 2;
    return layout;
}

LoginMenuPlaces login_menu_places(const GameScreen& screen, int32_t height)
{
    LoginMenuPlaces places;
    const bool recordings = screen.recordings.folder.has_value();
    for (uint8_t code = 0; code < menu_labels.size(); ++code)
        if (code != 4 || recordings)
            places.items[places.count++].code = code;
    const int32_t count = int32_t(places.count);
    for (int32_t k = 0; k < count; ++k) {
        auto& place = places.items[size_t(k)];
        place.rect = { 75, height - 75 - 30 * count + 30 * k, 86, 20 };
        place.label = menu_labels[place.code];
    }
    return places;
}

void draw_login_screen(render::Painter& painter, const GameScreen& screen, int32_t width, int32_t height)
{
    if (painter.assets) {
        if (auto stretched = cached_background(painter.assets->background, width, height))
            render::push_image(painter, std::move(stretched), 0, 0);
    }
    draw_menu_frame(painter, screen, height);
    const LoginMenuPlaces places = login_menu_places(screen, height);
    for (size_t i = 0; i < places.count; ++i) {
        const auto& place = places.items[i];
        const bool held = looks_pressed(pressed_element(screen), hovered_element(screen), element::LoginMenuButton { place.code });
        render::push_skin_piece_tiled(painter, held ? skin::held(skin::wide_button) : skin::wide_button, place.rect.x, place.rect.y, place.rect.w,
            place.rect.h, 0, 0);
        if (!painter.assets)
            continue;
        const render::Font& font = render::font_by_number(*painter.assets, 3);
        const int32_t shift = held ? 1 : 0;
        render::push_text(painter, font, place.label, place.rect.x + place.rect.w / 2 + shift,
            place.rect.y + (place.rect.h - font.tallest) / 2 + shift, { 255, 255, 255 }, render::TextAlign::Centre);
    }
}

void draw_login_notice(render::Painter& painter, const GameScreen& screen, int32_t width)
{
    if (!painter.assets)
        return;
    const std::optional<LoginNoticeLayout> layout = login_notice_layout(*painter.assets, screen, width);
    if (!layout)
        return;
    const render::Rect box { layout->x, layout->y, layout->w, layout->h };
    if (render::overlaps(render::Rect { box.x + painter.origin.x, box.y + painter.origin.y, box.w, box.h }, painter.clip))
        render::push_dim(painter, box, 179);
    const render::Font& font = render::font_by_number(*painter.assets, 0);
    for (size_t i = 0; i < layout->lines.size(); ++i)
        render::push_text(painter, font, layout->lines[i], layout->x + 4, layout->y + 4 + 11 * int32_t(i), { 192, 192, 192 },
            render::TextAlign::Left);
    constexpr render::Color link_colour { 112, 160, 255 };
    for (const NoticeLink& link : notice_links(font, *layout)) {
        render::push_text(painter, font, link.text, link.rect.x, link.rect.y + 1, link_colour, render::TextAlign::Left);
        const render::Rect underline { link.rect.x, link.rect.y + 10, link.rect.w, 1 };
        if (underline.w > 0
            && render::overlaps(
                render::Rect { underline.x + painter.origin.x, underline.y + painter.origin.y, underline.w, 1 }, painter.clip))
            render::push_fill(painter, underline, link_colour);
    }
}

std::vector<render::Rect> login_notice_links(const render::Assets& assets, const GameScreen& screen, int32_t width)
{
    std::vector<render::Rect> rects;
    if (const std::optional<LoginNoticeLayout> layout = login_notice_layout(assets, screen, width))
        for (const NoticeLink& link : notice_links(render::font_by_number(assets, 0), *layout))
            rects.push_back(link.rect);
    return rects;
}

std::optional<std::string> login_notice_link_text(const render::Assets& assets, const GameScreen& screen, int32_t width,
    size_t index)
{
    if (const std::optional<LoginNoticeLayout> layout = login_notice_layout(assets, screen, width)) {
        const std::vector<NoticeLink> links = notice_links(render::font_by_number(assets, 0), *layout);
        if (index < links.size())
            return std::string(links[index].text);
    }
    return std::nullopt;
}

} // namespace qm::client
