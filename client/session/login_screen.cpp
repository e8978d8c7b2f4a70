#include "client/session/login_screen.h"

#include "client/screen/game_screen.h"
#include "render/assets.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace qm::client {

namespace {

constexpr std::array<std::string_view, 6> menu_labels { "Enter Game", "Access Account", "Options", "Info",
    "Recordings", "Exit Game" };

// The background picture stretched to the window, nearest pixel; none for
// an empty picture or window.
render::SharedPicture stretch_background(const content::Picture& source, int32_t width, int32_t height)
{
    if (source.width == 0 || source.height == 0 || width <= 0 || height <= 0)
        return nullptr;
    auto picture = std::make_shared<content::Picture>();
    picture->width = uint32_t(width);
    picture->height = uint32_t(height);
    picture->pixels.resize(size_t(width) * size_t(height) * 4);
    for (int32_t y = 0; y < height; ++y) {
        const size_t source_y = size_t(int64_t(y) * source.height / height);
        for (int32_t x = 0; x < width; ++x) {
            const size_t source_x = size_t(int64_t(x) * source.width / width);
            const uint8_t* from = &source.pixels[(source_y * source.width + source_x) * 4];
            uint8_t* to = &picture->pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            std::copy(from, from + 4, to);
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
    std::shared_ptr<const content::Picture> source; // Kept, so that its address stays its own.
    int32_t width = 0;
    int32_t height = 0;
    render::SharedPicture picture;
};

constexpr size_t background_cache_size = 4;

render::SharedPicture cached_background(const std::shared_ptr<const content::Picture>& source, int32_t width, int32_t height)
{
    static std::mutex mutex;
    static std::vector<StretchedBackground> cache;
    const std::lock_guard lock(mutex);
    const auto found = std::find_if(cache.begin(), cache.end(), [&](const StretchedBackground& entry) {
        return entry.source == source && entry.width == width && entry.height == height;
    });
    if (found != cache.end()) {
        std::rotate(cache.begin(), found, found + 1);
        return cache.front().picture;
    }
    render::SharedPicture picture = stretch_background(*source, width, height);
    if (!picture)
        return nullptr;
    if (cache.size() == background_cache_size)
        cache.pop_back();
    cache.insert(cache.begin(), StretchedBackground { source, width, height, picture });
    return picture;
}

} // namespace

LoginMenuPlaces login_menu_places(const GameScreen& screen, int32_t height)
{
    LoginMenuPlaces places;
    const bool recordings = screen.recordings.controls.has_value();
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
    const LoginMenuPlaces places = login_menu_places(screen, height);
    for (size_t i = 0; i < places.count; ++i) {
        const auto& place = places.items[i];
        const std::optional<UiElement> element = element::LoginMenuButton { place.code };
        const bool held = screen.grab && screen.hovered && ui_element_eq(screen.grab, element)
            && ui_element_eq(screen.hovered, element);
        render::push_skin_piece_tiled(painter, held ? 19 : 18, place.rect.x, place.rect.y, place.rect.w,
            place.rect.h, 0, 0);
        if (!painter.assets)
            continue;
        const render::Font& font = render::font_by_number(*painter.assets, 3);
        const int32_t shift = held ? 1 : 0;
        render::push_text(painter, font, place.label, place.rect.x + place.rect.w / 2 + shift,
            place.rect.y + (place.rect.h - font.tallest) / 2 + shift, { 255, 255, 255 }, render::TextAlign::Centre);
    }
}

void draw_login_notice(render::Painter&, const GameScreen&, int32_t)
{
    // FIXME: the message of the day with its links.
}

std::vector<render::Rect> login_notice_links(const render::Assets&, const GameScreen&, int32_t)
{
    // FIXME: the links of the notice box.
    return {};
}

} // namespace qm::client
