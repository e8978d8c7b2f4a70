/*
 * Builds the popup menus of the console's tabs and lines, carries out the item chosen from them,
 * and appends a channel's lines to a text file. The open functions hand a freshly built menu and a
 * MenuContext to the popup; run_console_menu_action takes such a context with the action's number
 * and looks the line up by index instead of keeping a pointer. Actions queue a command, change the
 * console, fill the clipboard text or open a dialog. Saving derives folder and file name, opens
 * and checks the file, then appends; the outcome goes to the status line.
 */
#include "client/input/console_menus.h"

#include "client/console/console_layout.h"
#include "client/input/chat_input.h"
#include "client/input/panel_actions.h"
#include "client/screen/game_screen.h"
#include "client/ui/pointer_state.h"
#include "render/font.h"
#include "types/latin1.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::client {

namespace {

constexpr size_t max_file_name_bytes = 100;

bool is_own_private_channel(const Channel& channel)
{
    const auto* server = std::get_if<channel_kind::Server>(&channel.kind);
    return server && channel.own && server->id >= first_own_channel_id;
}

// The line a menu was opened on, looked up again: it may have left the
// ring since.
const ChannelLine* menu_line(const Console& console, const MenuContext& context)
{
    const Channel& channel = current_channel(console);
    if (!context.console_line || *context.console_line >= channel.lines.size())
        return nullptr;
    return &channel.lines[size_t(*context.console_line)];
}

// Hands out a copy, so the name stays valid when an action changes the console's lines. A missing
// line gives an empty result too, so a speaker implies a non-null line; the rule violation action
// relies on this.
std::optional<std::string> speaker_of(const ChannelLine* line)
{
    if (!line || !line->speaker)
        return std::nullopt;
    return *line->speaker;
}

std::string error_text(int error)
{
    return std::strerror(error);
}

// Closes a descriptor when it goes out of scope.
struct FileDescriptor {
    int fd = -1;
    explicit FileDescriptor(int value)
        : fd(value)
    {
    }
    // A copy would close the same descriptor twice.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// write may take fewer bytes than offered, so the loop goes on with the rest: of 10000 bytes with
// 4096 taken, 5904 remain. A call interrupted by a signal is repeated. On another error, the bytes
// already written stay in the file.
Status write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail("writing: {}", error_text(errno));
        }
        bytes.remove_prefix(size_t(written));
    }
    return {};
}

} // namespace

LocalTime local_now()
{
    return local_time_at(std::time(nullptr));
}

LocalTime local_time_at(std::time_t now)
{
    std::tm parts {};
    if (!localtime_r(&now, &parts))
        return {};
    LocalTime time;
    // tm_year counts from 1900, so 100 becomes 2000; the clamp guards the cast to 16 bits. tm_mon
    // starts at 0, hence the 1 added below.
    time.year = int16_t(std::clamp(parts.tm_year + 1900, -32768, 32767));
    time.month = uint8_t(parts.tm_mon + 1);
    time.day = uint8_t(parts.tm_mday);
    time.weekday = uint8_t(parts.tm_wday);
    time.hour = uint8_t(parts.tm_hour);
    time.minute = uint8_t(parts.tm_min);
    // A leap second shows as the minute's last second.
    time.second = uint8_t(std::min(parts.tm_sec, 59));
    return time;
}

std::string format_save_date(const LocalTime& time)
{
    static constexpr std::array<std::string_view, 7> weekdays { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static constexpr std::array<std::string_view, 12> months { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug",
        "Sep", "Oct", "Nov", "Dec" };
    // The remainder and the clamp keep both table lookups in bounds for any LocalTime: month 0
    // reads "Jan". A one-digit day is padded with a space to two places.
    return fmt::format("{} {} {:>2} {:02}:{:02}:{:02} {}", weekdays[time.weekday % 7],
        months[std::clamp<int>(time.month, 1, 12) - 1], time.day, time.hour, time.minute, time.second, time.year);
}

std::string channel_save_date()
{
    return format_save_date(local_now());
}

PopupMenu channel_tab_menu(const Console& console)
{
    using namespace console_action;
    const Channel& channel = current_channel(console);
    PopupMenu menu;
    if (is_own_private_channel(channel)) {
        push_menu_item(menu, invite_player, 0, "Invite player", "");
        push_menu_item(menu, exclude_player, 0, "Exclude player", "");
        menu.separator_pending = true;
    }
    if (!std::holds_alternative<channel_kind::Default>(channel.kind)) {
        push_menu_item(menu, close, 0, "Close", "");
        // The item's argument is the state to switch to, which run_console_menu_action passes on
        // to set_server_messages: 1 shows the messages, 0 hides them.
        if (channel.shows_server_messages)
            push_menu_item(menu, server_messages, 0, "Hide server messages", "");
        else
            push_menu_item(menu, server_messages, 1, "Show server messages", "");
        menu.separator_pending = true;
    }
    push_menu_item(menu, save_window, 0, "Save Window", "");
    push_menu_item(menu, clear_window, 0, "Clear Window", "");
    return menu;
}

PopupMenu console_text_menu(const GameScreen& screen, const render::Assets& assets, std::optional<size_t> line_index)
{
    using namespace console_action;
    const Console& console = screen.console;
    MenuContext context;
    if (line_index)
        context.console_line = *line_index;
    const ChannelLine* line = menu_line(console, context);
    const std::optional<std::string> speaker = speaker_of(line);
    const std::optional<std::string_view> own = own_name(screen);
    PopupMenu menu;
    // Player items are left out on the player's own lines. With no own name known, any speaker
    // counts as someone else.
    if (speaker && (!own || *own != *speaker)) {
        push_menu_item(menu, message_to, 0, fmt::format("Message to {}", *speaker), "");
        // Needs a private channel of the player's own on some tab. On such a tab the item excludes
        // the speaker, elsewhere it invites.
        if (std::ranges::any_of(console.channels, is_own_private_channel)) {
            if (is_own_private_channel(current_channel(console)))
                push_menu_item(menu, exclude_from_private_chat, 0, "Exclude from private chat", "");
            else
                push_menu_item(menu, invite_to_private_chat, 0, "Invite to private chat", "");
        }
        const bool is_vip = std::ranges::any_of(screen.world.vips,
            [&](const auto& vip) { return names_equal_ignore_case(vip.second.name, *speaker); });
        if (!is_vip)
            push_menu_item(menu, add_to_vip_list, 0, "Add to VIP list", "");
        const std::string_view verb = is_ignored(screen, 0, *speaker) ? "Unignore " : "Ignore ";
        push_menu_item(menu, ignore_player, 0, fmt::format("{}{}", verb, *speaker), "");
        menu.separator_pending = true;
    }
    if (console_has_selection(console, assets))
        push_menu_item(menu, copy, 0, "Copy", "");
    if (speaker)
        push_menu_item(menu, copy_name, 0, "Copy Name", "");
    if (line)
        push_menu_item(menu, copy_message, 0, "Copy Message", "");
    menu.separator_pending = true;
    push_menu_item(menu, select_all, 0, "Select all", "");
    menu.separator_pending = true;
    if (speaker && may_report_violations(screen))
        push_menu_item(menu, rule_violation, 0, "Rule Violation", "");
    return menu;
}

void open_channel_tab_menu(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout)
{
    open_popup_menu(screen, assets, layout, channel_tab_menu(screen.console), screen.pointer->menu_context);
}

void open_console_text_menu(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout,
    std::optional<size_t> line)
{
    MenuContext context = screen.pointer->menu_context;
    // The pointer's context may still hold an earlier line index; without the reset, a menu opened
    // on no line would act on that one.
    context.console_line.reset();
    if (line)
        context.console_line = *line;
    open_popup_menu(screen, assets, layout, console_text_menu(screen, assets, line), std::move(context));
}

// Returns false for numbers outside the console's range, and true for the rest even when the line
// or speaker is gone and nothing was done. The range test relies on message_to having the lowest
// number of these actions and clear_window the highest.
bool run_console_menu_action(GameScreen& screen, const render::Assets& assets, uint8_t action, uint8_t argument,
    const MenuContext& context)
{
    using namespace console_action;
    if (action < message_to || action > clear_window)
        return false;
    Console& console = screen.console;
    const ChannelLine* line = menu_line(console, context);
    const std::optional<std::string> speaker = speaker_of(line);
    switch (action) {
    case message_to:
        if (speaker)
            push_command(screen.outbox, protocol::client::OpenPrivateChannel { *speaker });
        break;
    case invite_to_private_chat:
        if (speaker)
            push_command(screen.outbox, protocol::client::InviteToChannel { *speaker });
        break;
    case exclude_from_private_chat:
        if (speaker)
            push_command(screen.outbox, protocol::client::ExcludeFromChannel { *speaker });
        break;
    case add_to_vip_list:
        if (speaker)
            push_command(screen.outbox, protocol::client::AddVip { *speaker });
        break;
    case ignore_player:
        if (speaker) {
            // Toggled first, because the wording follows the state the call returns.
            const bool ignored = toggle_ignore(screen, *speaker);
            route_server_message(console, line_kind::status,
                ignored ? fmt::format("You are now ignoring player {}.", *speaker)
                        : fmt::format("You are no longer ignoring player {}.", *speaker));
        }
        break;
    case copy:
        if (auto text = console_selection_text(console, assets))
            screen.outbox.clipboard_text = std::move(*text);
        break;
    case copy_name:
        if (speaker)
            screen.outbox.clipboard_text = *speaker;
        break;
    case copy_message:
        if (line)
            screen.outbox.clipboard_text = std::string(channel_line_text(*line, stamps_of(console)));
        break;
    case select_all:
        select_all_console(console, assets);
        break;
    case rule_violation:
        if (speaker)
            open_dialog(screen.dialogs, dialog::ReportForm { *speaker, Statement { *speaker, line->message, line->statement_id } });
        break;
    case invite_player:
        open_dialog(screen.dialogs, dialog::ChannelMember { 0 });
        break;
    case exclude_player:
        open_dialog(screen.dialogs, dialog::ChannelMember { 1 });
        break;
    case close:
        close_current_channel(screen);
        break;
    case server_messages:
        set_server_messages(console, argument != 0);
        break;
    case save_window:
        save_current_channel(screen);
        break;
    case clear_window:
        clear_channel(console);
        break;
    default:
        break;
    }
    return true;
}

// Builds a plain ASCII name that cannot lead out of the folder: each character outside the allowed
// set, the slash included, becomes one underscore, and leading dots and spaces are dropped. "../a
// b" loses both dots and gives "_a b.txt"; "..." ends up empty and becomes "channel.txt".
// Different channels can share a file, as "a/b" and "a:b" do.
std::string saved_channel_file_name(std::string_view channel_name)
{
    std::string name;
    size_t offset = 0;
    while (offset < channel_name.size()) {
        const char32_t c = render::next_char(channel_name, offset);
        const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' '
            || c == '_' || c == '.' || c == '-';
        if (name.empty() && (c == '.' || c == ' '))
            continue;
        name += safe ? char(c) : '_';
    }
    // Cut before the extension is added, so the result keeps ".txt" and has at most 104 bytes. The
    // characters are single bytes here, so the cut splits none.
    if (name.size() > max_file_name_bytes)
        name.resize(max_file_name_bytes);
    if (name.empty())
        name = "channel";
    return name + ".txt";
}

// Without a settings path, or with a bare file name, the folder is relative to the working
// directory. "conf/game.cfg" gives "conf/chats".
std::filesystem::path chats_folder(const std::optional<std::filesystem::path>& settings_path)
{
    if (!settings_path || settings_path->parent_path().empty())
        return "chats";
    return settings_path->parent_path() / "chats";
}

// Returns the path of the file it appended to. The folder and file checks come before the first
// byte is written, and on each early return the descriptors opened so far close themselves.
Result<std::filesystem::path> save_channel(const Channel& channel, StampShown stamp, const std::filesystem::path& folder)
{
    // An existing entry passes here whatever it is; the open below then insists on a directory.
    // mkdir makes just the last folder of the path, so its parent must exist.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail("making {}: {}", folder.string(), error_text(errno));
    // The folder itself must not be a link either: everything below is
    // opened relative to it.
    const FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (directory.fd < 0)
        return fail("opening {}: {}", folder.string(), errno == ELOOP ? "it is a symbolic link" : error_text(errno));
    // The file is opened below by this bare name relative to the directory's descriptor, which
    // keeps to the folder opened above even if its path is renamed meanwhile. O_APPEND keeps
    // earlier saves, and a newly made file gives access to its owner alone.
    const std::string name = saved_channel_file_name(channel.name);
    const std::filesystem::path path = folder / name;
    // Non-blocking, so that a FIFO put in the file's place cannot hang the
    // game; it is refused below.
    const FileDescriptor file(::openat(directory.fd, name.c_str(),
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600));
    if (file.fd < 0)
        return fail("opening {}: {}", path.string(), errno == ELOOP ? "it is a symbolic link" : error_text(errno));
    // Asks about the open descriptor rather than the path, so the answer concerns the very file
    // that will be written.
    struct stat status {};
    if (::fstat(file.fd, &status) != 0)
        return fail("checking {}: {}", path.string(), error_text(errno));
    if (!S_ISREG(status.st_mode))
        return fail("{} is not a regular file", path.string());
    // A second name for another file is a link as well.
    if (status.st_nlink > 1)
        return fail("{} has other names (a hard link)", path.string());

    // The leading newline sets this save apart from the one before it in the file.
    std::string text = fmt::format("\nChannel saved at {}\n", channel_save_date());
    for (const ChannelLine& line : channel.lines) {
        text += channel_line_text(line, stamp);
        text += '\n';
    }
    if (auto written = write_all(file.fd, string_to_latin1(text).bytes); !written)
        return std::unexpected(std::move(written.error()));
    return path;
}

// Saves the current tab with the console's own stamp setting. Success and failure both end as a
// status line, the failure with the error's text.
void save_current_channel(GameScreen& screen)
{
    const auto saved = save_channel(current_channel(screen.console), stamps_of(screen.console),
        chats_folder(screen.settings_path));
    const std::string text = saved ? fmt::format("Channel appended to {}", saved->string())
                                   : fmt::format("The channel could not be saved: {}", saved.error().text());
    screen.effects.status_line = StatusLine { text, clock_ms(screen) };
}

} // namespace qm::client
