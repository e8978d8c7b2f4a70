// Any bytes as a run of server frames (each a length-prefixed frame body,
// decoded with a small dictionary so that compressed frames are tried too),
// every decoded batch applied to a game screen at a clock that moves on
// between frames, and the whole screen drawn after each batch. The same
// batches go to a second screen whose applier copies all 357 fields around
// the player for the automap: both automaps and the creatures' last places
// must agree. Nothing may crash, hang or grow without bound.

#include "client/applier/applier.h"
#include "client/frame/ui_pass.h"
#include "client/screen/game_screen.h"
#include "client/ui/layout.h"
#include "content/store.h"
#include "protocol/frames.h"
#include "render/assets.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

const qm::render::Assets& fuzz_assets()
{
    static const qm::render::Assets assets = [] {
        auto loaded = qm::render::load_assets(QM_BUILD_CONTENT_DIR);
        if (!loaded) {
            std::fprintf(stderr, "%s\n", loaded.error().text().c_str());
            std::abort();
        }
        return std::move(*loaded);
    }();
    return assets;
}

bool same_automap(const qm::client::Automap& a, const qm::client::Automap& b)
{
    if (a.sectors.size() != b.sectors.size())
        return false;
    for (const auto& [key, sector] : a.sectors) {
        const auto other = b.sectors.find(key);
        if (other == b.sectors.end() || sector.colours != other->second.colours
            || sector.walk_costs != other->second.walk_costs)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const qm::protocol::SharedDictionary dictionary
        = qm::protocol::new_dictionary({ 'q', 'u', 'i', 'l', 'l', 'm', 'e', 'r', 'e', 0, 1, 2, 3 });
    const qm::render::Assets& assets = fuzz_assets();
    static const qm::client::ScreenLayout layout
        = qm::client::compute_screen_layout(1012, 730, 0, qm::client::Stretching::Allowed);

    qm::client::GameScreen screen = qm::client::new_game_screen(assets.appearances);
    qm::client::GameScreen check = qm::client::new_game_screen(assets.appearances);
    qm::render::DrawList frame;

    qm::protocol::WireReader reader(std::span(data, size));
    qm::client::ScreenMs now = 0;
    for (int frames = 0; frames < 64 && !reader.at_end(); ++frames) {
        auto body = reader.read_bytes();
        if (!body)
            break;
        auto batch = qm::protocol::decode_frame(*body, dictionary.get());
        if (!batch)
            continue;
        // The clock's steps come from the frame, so inputs reach the fade,
        // the squares' sweep and the effects' lifetime.
        now += 1 + int64_t(body->empty() ? 0 : body->front()) * 97;
        for (qm::client::GameScreen* target : { &screen, &check }) {
            qm::client::set_clock(*target, std::chrono::milliseconds(now));
            // Dialogs and queues are drained by the shell each turn.
            target->outbox.commands.clear();
            target->outbox.connection_requests.clear();
        }
        qm::client::apply_server_messages(screen, *batch, now, assets.appearances);
        qm::client::apply_server_messages(check, *batch, now, assets.appearances, qm::client::SnapshotMode::EveryTile);
        if (!same_automap(screen.automap, check.automap) || screen.effects.creature_positions != check.effects.creature_positions)
            std::abort();
        const uint32_t tenths = qm::client::clock_tenths(now);
        qm::client::render_screen_into(frame, assets, layout, screen, tenths, tenths);
    }
    return 0;
}
