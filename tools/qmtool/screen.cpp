// qmtool screen [--content DIR] [--size WxH] [--game [--panels] [--world FILE]]
// [--menu KIND] [--help-at X Y] [--dialog KIND [--text TEXT]] [--chat]
// [--recordings] OUT.png: draws a fresh game screen through the screen's UI pass and the
// CPU renderer into a PNG: the login screen, or with --game the game screen of an empty world
// (with --panels a busy sample; with --world the hex server messages of
// FILE, as `world` reads them, applied as one batch through the
// server-message applier; with --chat the console holds sample channels
// and lines of every colour). `--menu` opens a context menu for a sample target
// (thing, creature, vip, skills, mark) at the map view's centre, or a
// console menu over the sample chat (console-tab, console-text); `--help-at`
// turns help mode on with the pointer at X, Y. Both draw the game screen.
// `--dialog` opens one dialog of that kind over the screen, filled with
// sample data where the kind carries data (KIND as the dialog model names
// it: AccountLogin, CharacterList, MessageBox, ...); `--text` gives a
// message box, leave-game question or wait notice that text (a line feed
// written as "\n"). The content defaults to
// the build tree's generated content beside the program's folder; the size
// to 1012 x 730 logical pixels. `--recordings` draws the screen as the
// program leaves it at start, with a recordings folder set (the login
// menu then has its "Recordings" button). A bad content folder or a failed write
// prints the error and gives exit code 1; bad usage or an unknown kind
// gives 2.

#include "client/applier/applier.h"
#include "client/console/console.h"
#include "client/console/console_layout.h"
#include "client/dialogs/login_dialogs.h"
#include "client/frame/ui_pass.h"
#include "client/input/console_menus.h"
#include "client/input/context_menu.h"
#include "client/input/help_mode.h"
#include "client/screen/game_screen.h"
#include "client/testing/sample_screen.h"
#include "client/testing/world_script.h"
#include "client/ui/layout.h"
#include "client/ui/pointer_state.h"
#include "content/format/document.h"
#include "content/store.h"
#include "render/assets.h"
#include "render/cpu_renderer.h"
#include "render/png_file.h"
#include "tools/qmtool/command.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ranges>
#include <string>
#include <system_error>

namespace {

// The largest window side drawn, so that a typo cannot ask for gigabytes.
constexpr int32_t max_side = 8192;
// The smallest window in which the layout leaves room for every area.
constexpr int32_t min_width = 186 + 176;
constexpr int32_t min_height = 186 + 111;

std::optional<int32_t> parse_side(std::string_view text)
{
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

struct WindowSize {
    int32_t width = 1012;
    int32_t height = 730;
};

std::optional<WindowSize> parse_size(std::string_view text)
{
    const size_t cross = text.find('x');
    if (cross == std::string_view::npos)
        return std::nullopt;
    const auto width = parse_side(text.substr(0, cross));
    const auto height = parse_side(text.substr(cross + 1));
    if (!width || !height || *width < min_width || *height < min_height || *width > max_side || *height > max_side)
        return std::nullopt;
    return WindowSize { *width, *height };
}

// The kinds by their names, each with the sample data it is drawn with.
struct SampleDialog {
    std::string_view name;
    qm::client::Dialog (*make)();
};

using qm::client::Dialog;
namespace dialog = qm::client::dialog;

constexpr SampleDialog sample_dialogs[] = {
    { "Options", [] { return Dialog { dialog::Options {} }; } },
    { "Help", [] { return Dialog { dialog::Help {} }; } },
    { "LeaveGame", [] { return qm::client::leave_game_dialog(); } },
    { "CloseWarning", [] { return Dialog { dialog::CloseWarning {} }; } },
    { "MessageBox",
        [] {
            return qm::client::message_box_dialog("Sorry",
                "Your account number or password is not correct.\nPlease try again.");
        } },
    { "GeneralOptions", [] { return Dialog { dialog::GeneralOptions {} }; } },
    { "ConsoleOptions", [] { return Dialog { dialog::ConsoleOptions {} }; } },
    { "NetworkOptions", [] { return Dialog { dialog::NetworkOptions {} }; } },
    { "HotkeyOptions", [] { return Dialog { dialog::HotkeyOptions {} }; } },
    { "GraphicsOptions", [] { return Dialog { dialog::GraphicsOptions {} }; } },
    { "TextWindow",
        [] { return Dialog { dialog::TextWindow { "A worn note.\nIt reads: meet me at the well.", "Oskar of the Eastern Marsh", 1, 0, 200, false } }; } },
    { "EditList", [] { return Dialog { dialog::EditList { "Aldo\nBrin", 1, 0 } }; } },
    { "ChannelChoice",
        [] { return Dialog { dialog::ChannelChoice { { { 0, "Guild" }, { 4, "Game Chat" }, { 0xFFFF, "Private Chat Channel" } } } }; } },
    { "IgnoreLists", [] { return Dialog { dialog::IgnoreLists {} }; } },
    { "ViolationRequest", [] { return Dialog { dialog::ViolationRequest {} }; } },
    { "HintList", [] { return Dialog { dialog::HintList {} }; } },
    { "OutfitChoice",
        [] {
            return Dialog { dialog::OutfitChoice {
                { { "Citizen", 3, 1 }, { "Hunter", 1, 2 }, { "Mage", std::nullopt, 3 } }, { { 78, 69, 58, 76 }, 1, 1 }, 1 } };
        } },
    { "MoveCount",
        [] {
            dialog::MoveCount move;
            move.item_type = 100;
            move.count = 25;
            return Dialog { move };
        } },
    { "AddVip", [] { return Dialog { dialog::AddVip {} }; } },
    { "ChannelMember", [] { return Dialog { dialog::ChannelMember { 1 } }; } },
    { "MarkEdit",
        [] { return Dialog { dialog::MarkEdit { qm::client::AutomapMark { "Wolf den", 3, 0x8000, 0x7E80 }, { 128, 128, 7 } } }; } },
    { "EditVip", [] { return Dialog { dialog::EditVip { 0x10000002 } }; } },
    { "AccountLogin", [] { return qm::client::account_login_dialog(); } },
    { "CharacterList", [] { return qm::client::character_list_dialog(0); } },
    { "WaitNotice", [] { return qm::client::character_list_loading_notice(); } },
    { "About", [] { return Dialog { dialog::About {} }; } },
    { "RecordingList", [] { return Dialog { dialog::RecordingList {} }; } },
    { "Bestiary",
        [] {
            dialog::Bestiary bestiary;
            bestiary.entries = { { "rat", { 1, 78, 69, 58, 76, 0 }, 31, 20, 5, std::nullopt, std::nullopt },
                { "cave spider", { 1, 2, 3, 4, 5, 0 }, 260, 40, 12, std::vector<std::string> { "poison" },
                    std::vector<std::string> { "spider silk", "gold coin" } },
                { "wolf", { 1, 0, 0, 0, 0, 0 }, 4, std::nullopt, std::nullopt, std::nullopt, std::nullopt } };
            return Dialog { bestiary };
        } },
    { "WaitingList",
        [] { return qm::client::waiting_list_dialog("Too many players online.\nYou are at place 3 on the waiting list.", 60, 0); } },
    { "UpdateOffer", [] { return Dialog { dialog::UpdateOffer { std::nullopt, "1.2.0", 4'200'000 } }; } },
    { "Hint", [] { return Dialog { dialog::Hint { 1 } }; } },
    { "BugReport", [] { return Dialog { dialog::BugReport {} }; } },
    { "ReportForm",
        [] { return Dialog { dialog::ReportForm { std::nullopt, qm::client::Statement { "Brant", "buy gold cheap at my shop", 77 } } }; } },
};
static_assert(std::size(sample_dialogs) == std::variant_size_v<Dialog>);

std::optional<Dialog> sample_dialog(std::string_view name)
{
    for (const SampleDialog& sample : sample_dialogs)
        if (sample.name == name)
            return sample.make();
    return std::nullopt;
}

// Two generated characters, one of them a premium account's, for the
// character list.
void fill_sample_account(qm::client::GameScreen& screen)
{
    screen.login.characters = {
        { "Aldo Fenwick", "Vestra", 0x7F000001, 7172, std::nullopt },
        { "Brin of Oskar", "Morrow", 0x7F000001, 7173, std::nullopt },
    };
    screen.login.premium_days = 12;
    // For the lists and the VIP details.
    screen.recordings.entries = std::vector<qm::client::RecordingEntry> {
        { "2026-03-14 north gate.qmrec", 1'843'200 }, { "first hunt.jsonl", 20'000 } };
    screen.settings.options.ignore_list = { "Grumbold", "Spammer of Nine" };
    screen.settings.options.white_list = { "Alba" };
    screen.settings.options.hotkeys[0] = { "hello", true };
    screen.settings.options.hotkeys[13] = { "good morning", false };
    screen.world.vips[0x10000002] = { "Brant", true, 2 };
    screen.panels.vip_details[0x10000002] = { 4, "Sells wolf furs at the north gate.", true };
}

// Report rights for a few reasons, and a chosen first row where a list
// shows details of its choice (the bestiary, the report form's reasons).
void choose_sample_rows(qm::client::GameScreen& screen)
{
    screen.world.rights[0] = 0x03;
    screen.world.rights[9] = 0x41;
    screen.world.rights[10] = 0xC5;
    screen.world.rights[12] = 0x45;
    const auto kind = qm::client::dialog_kind(*screen.dialogs.open);
    if (kind == qm::client::DialogKind::Bestiary)
        screen.dialogs.input.selection = 1;
    else if (kind == qm::client::DialogKind::ReportForm)
        screen.dialogs.input.selection = 1;
}

// A few creatures and a VIP for the sample menus.
void add_sample_people(qm::client::GameScreen& screen)
{
    screen.world.player_id = 0x10000001;
    const std::pair<uint32_t, const char*> people[] = { { 0x10000001, "Alba" }, { 0x10000002, "Brant" },
        { 0x40000003, "Wolf" } };
    for (const auto& [id, name] : people) {
        screen.world.creatures[id].id = id;
        screen.world.creatures[id].name = name;
        screen.world.known_creatures.push_back(id);
    }
    screen.world.vips[0x10000002] = { "Brant", true, 0 };
}

// The first pickupable container of the content, for the thing's menu.
uint16_t sample_container(const qm::render::Assets& assets)
{
    const auto& items = assets.appearances.items;
    for (size_t id = 100; id < items.size(); ++id)
        if (items[id].container && items[id].pickupable)
            return uint16_t(id);
    return 100;
}

void add_sample_chat(qm::client::GameScreen&, const qm::render::Assets&, const qm::render::Rect& console_area);

// The console's menus over the sample chat: the tab menu of the private
// channel's tab, or the text menu of a talk line, opened at the pointer.
bool open_console_menu(qm::client::GameScreen& screen, const qm::render::Assets& assets,
    const qm::client::ScreenLayout& layout, std::string_view kind)
{
    using namespace qm::client;
    add_sample_chat(screen, assets, layout.console);
    if (kind == "console-tab") {
        for (const ConsoleTabRect& tab : console_tab_rects(screen.console, layout.console)) {
            const Channel* channel = channel_by_tab(screen.console, tab.tab_id);
            if (channel == nullptr || channel->name != "Anna")
                continue;
            select_channel(screen.console, tab.tab_id);
            screen.pointer->position = PointerPosition { tab.rect.x + tab.rect.w / 2, tab.rect.y + tab.rect.h / 2 };
            open_channel_tab_menu(screen, assets, layout);
            return true;
        }
        return false;
    }
    const qm::render::Rect text = console_text_rect(layout.console);
    const ConsoleLayout lines = layout_console(assets, screen.console, text);
    // The newest of Anna's lines, which is in view.
    const auto talk = std::ranges::find_if(std::views::reverse(lines.lines),
        [](const DisplayLine& line) { return line.text.starts_with("Anna: "); });
    if (talk == std::views::reverse(lines.lines).end())
        return false;
    // The pointer goes to the first row of the text area that holds that line.
    for (int32_t y = text.y; y < text.y + text.h; ++y)
        if (console_line_at(assets, screen.console, text, y) == talk->line_index) {
            screen.pointer->position = PointerPosition { text.x + 40, y + 4 };
            open_console_text_menu(screen, assets, layout, talk->line_index);
            return true;
        }
    return false;
}

bool open_sample_menu(qm::client::GameScreen& screen, const qm::render::Assets& assets,
    const qm::client::ScreenLayout& layout, std::string_view kind)
{
    if (kind.starts_with("console-"))
        return open_console_menu(screen, assets, layout, kind);
    using namespace qm::client;
    add_sample_people(screen);
    screen.pointer->position = PointerPosition { layout.map_view.x + layout.map_view.w / 2, layout.map_view.y + layout.map_view.h / 2 };
    const qm::protocol::ItemPlace place = qm::protocol::ItemPlaceMap { { 1000, 1000, 7 } };
    if (kind == "thing") {
        const uint16_t bag = sample_container(assets);
        screen.pointer->menu_context.look_thing = { MenuThing::Kind::Item, 0, place, bag, 1, 1 };
        screen.pointer->menu_context.use_thing = screen.pointer->menu_context.look_thing;
        open_item_menu(screen, assets, layout);
    } else if (kind == "creature") {
        screen.pointer->menu_context.look_thing = { MenuThing::Kind::Creature, 0x10000002, place, 99, 1, 0 };
        screen.pointer->menu_context.use_thing = screen.pointer->menu_context.look_thing;
        screen.pointer->menu_context.creature = 0x10000002;
        open_item_menu(screen, assets, layout);
    } else if (kind == "vip")
        open_vip_menu(screen, assets, layout, true, 0x10000002);
    else if (kind == "skills")
        open_skills_menu(screen, assets, layout);
    else if (kind == "mark")
        open_mark_menu(screen, assets, layout, { 1000, 1000, 7 }, std::array<uint16_t, 2> { 33640, 33256 });
    else
        return false;
    return true;
}

// Channels and lines as a short session leaves them: talk of each colour,
// a wrapped line, server texts, a private tab with an echo, a selection.
void add_sample_chat(qm::client::GameScreen& screen, const qm::render::Assets& assets, const qm::render::Rect& console_area)
{
    using namespace qm::client;
    Console& console = screen.console;
    console.auto_select_after = 0;
    console.show_info = true;
    console.show_status = true;
    console.clock_hour = 18;
    console.clock_minute = 42;
    open_channel(console, channel_kind::Server { 5 }, "Trade", 0);
    route_talk_message(console, 5, "Merchant Oswin", "Selling two spears and a wooden shield, cheap!", uint16_t(5), 1);
    open_channel(console, channel_kind::Server { 7 }, "Help", 0);
    open_channel(console, channel_kind::Private { "Anna" }, "Anna", 0);
    route_talk_message(console, 4, "Anna", "Meet me at the town square?", std::nullopt, 2);
    select_channel(console, 0);
    route_server_message(console, 22, "Your last visit was on Tuesday. Welcome back!");
    route_talk_message(console, 1, "Anna", "Hello there, traveller.", std::nullopt, 3);
    route_talk_message(console, 2, "Bert", "psst, the bridge is out", std::nullopt, 4);
    route_talk_message(console, 3, "Guard Ulric", "STOP RIGHT THERE!", std::nullopt, 5);
    route_talk_message(console, 1, "Hero",
        "This is a long line that does not fit into the console's width in one piece, so it wraps at a blank and "
        "its second piece starts ten pixels to the right of the first, as every talk line does.",
        std::nullopt, 6);
    route_talk_message(console, 16, "Wolf", "Grrrr!", std::nullopt, 7);
    route_server_message(console, 18, "Server is saving the game in 5 minutes. Please go to a safe place.");
    route_server_message(console, 20, "You advanced to level 8.");
    route_server_message(console, 21, "You are exhausted.");
    route_server_message(console, 24, "Hero: see you at the square");
    route_talk_message(console, 1, "Anna", "See you!", std::nullopt, 8);
    place_console(console, console_area, 0);
    route_talk_message(console, 5, "Merchant Oswin", "Still selling!", uint16_t(5), 9);
    place_console(console, console_area, 0);
    // The line that wraps, selected from its third word into its second piece.
    const ConsoleLayout layout = layout_console(assets, console, console_text_rect(console_area));
    for (size_t i = 0; i + 1 < layout.lines.size(); ++i)
        if (layout.lines[i].text.starts_with("Hero: This")) {
            console.selection = ConsoleSelection { { int32_t(i), 11 }, { int32_t(i + 1), 14 } };
            break;
        }
}

// Gives a dialog of the message family the text, "\n" read as a line
// feed; whether the dialog is of that family.
bool set_message_text(Dialog& dialog, std::string_view text)
{
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            lines += '\n';
            ++i;
        } else
            lines += text[i];
    }
    if (auto* box = std::get_if<dialog::MessageBox>(&dialog))
        box->text = std::move(lines);
    else if (auto* question = std::get_if<dialog::LeaveGame>(&dialog))
        question->text = std::move(lines);
    else if (auto* notice = std::get_if<dialog::WaitNotice>(&dialog))
        notice->text = std::move(lines);
    else
        return false;
    return true;
}

int run_screen(qmtool::Arguments arguments)
{
    std::optional<std::filesystem::path> content_folder;
    WindowSize size;
    bool game = false;
    bool panels = false;
    std::optional<std::string> menu;
    std::optional<std::pair<int32_t, int32_t>> help_at;
    std::optional<Dialog> open;
    bool chat = false;
    std::optional<std::string> world_file;
    bool recordings = false;
    std::optional<std::string> output;
    std::optional<std::string> text;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--content" && i + 1 < arguments.size())
            content_folder = std::filesystem::path(arguments[++i]);
        else if (arguments[i] == "--size" && i + 1 < arguments.size()) {
            const auto parsed = parse_size(arguments[++i]);
            if (!parsed)
                return qmtool::usage_error("screen");
            size = *parsed;
        } else if (arguments[i] == "--game")
            game = true;
        else if (arguments[i] == "--panels")
            panels = true;
        else if (arguments[i] == "--menu" && i + 1 < arguments.size()) {
            menu = std::string(arguments[++i]);
            game = true;
        } else if (arguments[i] == "--help-at" && i + 2 < arguments.size()) {
            const auto x = parse_side(arguments[++i]);
            const auto y = parse_side(arguments[++i]);
            if (!x || !y)
                return qmtool::usage_error("screen");
            help_at = { *x, *y };
            game = true;
        } else if (arguments[i] == "--dialog" && i + 1 < arguments.size()) {
            open = sample_dialog(arguments[++i]);
            if (!open) {
                std::fprintf(stderr, "unknown dialog kind: %s\n", std::string(arguments[i]).c_str());
                return 2;
            }
        } else if (arguments[i] == "--text" && i + 1 < arguments.size())
            text = std::string(arguments[++i]);
        else if (arguments[i] == "--chat")
            chat = true;
        else if (arguments[i] == "--world" && i + 1 < arguments.size())
            world_file = std::string(arguments[++i]);
        else if (arguments[i] == "--recordings")
            recordings = true;
        else if (arguments[i].starts_with("--") || output)
            return qmtool::usage_error("screen");
        else
            output = std::string(arguments[i]);
    }
    if (!output || (chat && !game) || (world_file && !game))
        return qmtool::usage_error("screen");
    if (text && !(open && set_message_text(*open, *text)))
        return qmtool::usage_error("screen");

    const std::filesystem::path folder = content_folder.value_or(qmtool::default_content_folder());
    auto assets = qm::render::load_assets(folder);
    if (!assets) {
        std::fprintf(stderr, "%s\n", assets.error().text().c_str());
        return 1;
    }

    // --panels fills the game screen with a busy sample: vitals, a full
    // inventory, creatures, VIPs, a backpack, a trade and the side windows.
    if (panels && !game)
        return qmtool::usage_error("screen");
    qm::client::GameScreen screen = panels
        ? qm::client::sample_panels_screen(assets->appearances, size.height, qm::client::SampleLayout::Look)
        : qm::client::new_game_screen(assets->appearances);
    if (world_file) {
        const auto messages = qm::client::read_world_script(*world_file);
        if (!messages) {
            std::fprintf(stderr, "%s\n", messages.error().text().c_str());
            return 1;
        }
        qm::client::apply_server_messages(screen, *messages, qm::client::clock_ms(screen), assets->appearances);
    }
    if (!game) {
        // As start-up leaves it before anyone logs in.
        screen.session_phase = qm::client::SessionPhase::Idle;
        screen.screen_active = false;
    }
    // Only whether a folder is set is drawn; nothing is read from it.
    if (recordings)
        screen.recordings.folder = std::filesystem::path("recordings");
    if (open) {
        fill_sample_account(screen);
        qm::client::open_dialog(screen.dialogs, std::move(*open));
        choose_sample_rows(screen);
    }
    const auto layout = qm::client::compute_screen_layout(size.width, size.height, screen.console.wanted_height,
        qm::client::Stretching::Allowed);
    screen.ui_area = { qm::client::layout_width(layout), qm::client::layout_height(layout) };
    if (menu && !open_sample_menu(screen, *assets, layout, *menu))
        return qmtool::usage_error("screen");
    // The console's menus bring the sample chat with them.
    if (menu && menu->starts_with("console-"))
        chat = false;
    if (help_at) {
        screen.pointer->position = qm::client::PointerPosition { help_at->first, help_at->second };
        qm::client::start_help_mode(*screen.pointer);
        qm::client::update_help_area(screen, *assets, layout, help_at->first, help_at->second);
    }
    if (chat)
        add_sample_chat(screen, *assets, layout.console);
    const auto list = qm::client::render_screen(*assets, layout, screen, 0, game ? std::optional<uint32_t>(0) : std::nullopt);

    qm::render::RgbSurface window;
    std::optional<qm::render::RgbSurface> map;
    qm::render::cpu_draw_frame(list, *assets, window, map);
    const auto saved = qm::render::save_png(*output, window);
    if (!saved) {
        std::fprintf(stderr, "%s\n", saved.error().text().c_str());
        return 1;
    }
    return 0;
}

const bool registered_screen = qmtool::register_command({ "screen",
    "[--content DIR] [--size WxH] [--game [--panels] [--world FILE]] [--menu thing|creature|vip|skills|mark|console-tab|console-text] [--help-at X Y] "
    "[--dialog KIND [--text TEXT]] [--chat] [--recordings] OUT.png",
    "draw a fresh login screen, or the game screen of an empty world (with --panels a busy sample, with --world "
    "the world of a file of hex server messages), with a dialog of "
    "that kind open, into a PNG picture",
    run_screen });

} // namespace
