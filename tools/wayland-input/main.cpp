// wayland-input: a pointer, a keyboard and a clipboard for the window tests
// on a headless Wayland compositor, which has no input devices of its own.
//
// It joins the compositor as a client and makes a virtual pointer and a
// virtual keyboard (the wlroots protocols for them), so that the seat has
// both for as long as it runs: a device that came and went with every
// command would take the keyboard focus away and give it back each time,
// and the window's first key after a new device is easily lost. It can
// also own the clipboard (the data-control protocol, which needs no window
// of its own) and hands the text over the moment a paste asks for it.
//
// Commands, one a line on standard input, each answered with "ok" on
// standard output once the compositor has taken it (or "error: ..."):
//   move X Y          the pointer to (X, Y) of the output, in pixels
//   press B / release B   button 1 (left), 2 (middle) or 3 (right)
//   wheel N           N wheel steps, positive towards the user
//   keydown NAME / keyup NAME   a key by its keysym name (Return, Tab,
//                     Control_L, a, F1, ...)
//   key COMBO         ctrl+shift+v style: modifiers held around one key
//   type TEXT         the rest of the line, letter by letter (US layout)
//   copy TEXT         TEXT becomes the clipboard's content
//
// Usage: wayland-input OUTPUT_WIDTH OUTPUT_HEIGHT (the pointer's absolute
// positions are given against the output's size). WAYLAND_DISPLAY and
// XDG_RUNTIME_DIR name the compositor, as for any client.

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// The protocols' interfaces, as their published descriptions define them.
// Only the requests are needed, except for the data-control source's events.
extern const wl_interface virtual_pointer_interface;
extern const wl_interface virtual_keyboard_interface;
extern const wl_interface data_control_device_interface;
extern const wl_interface data_control_source_interface;
extern const wl_interface data_control_offer_interface;

const wl_interface* no_types[] = { nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };

const wl_interface* pointer_manager_create_types[] = { &wl_seat_interface, &virtual_pointer_interface };
const wl_interface* pointer_manager_create_with_output_types[]
    = { &wl_seat_interface, &wl_output_interface, &virtual_pointer_interface };
const wl_message pointer_manager_requests[] = {
    { "create_virtual_pointer", "?on", pointer_manager_create_types },
    { "destroy", "", no_types },
    { "create_virtual_pointer_with_output", "2?o?on", pointer_manager_create_with_output_types },
};
const wl_interface pointer_manager_interface = { "zwlr_virtual_pointer_manager_v1", 2, 3, pointer_manager_requests, 0, nullptr };

const wl_message virtual_pointer_requests[] = {
    { "motion", "uff", no_types },
    { "motion_absolute", "uuuuu", no_types },
    { "button", "uuu", no_types },
    { "axis", "uuf", no_types },
    { "frame", "", no_types },
    { "axis_source", "u", no_types },
    { "axis_stop", "uu", no_types },
    { "axis_discrete", "uufi", no_types },
    { "destroy", "", no_types },
};
const wl_interface virtual_pointer_interface = { "zwlr_virtual_pointer_v1", 2, 9, virtual_pointer_requests, 0, nullptr };

const wl_interface* keyboard_manager_create_types[] = { &wl_seat_interface, &virtual_keyboard_interface };
const wl_message keyboard_manager_requests[] = {
    { "create_virtual_keyboard", "on", keyboard_manager_create_types },
};
const wl_interface keyboard_manager_interface = { "zwp_virtual_keyboard_manager_v1", 1, 1, keyboard_manager_requests, 0, nullptr };

const wl_message virtual_keyboard_requests[] = {
    { "keymap", "uhu", no_types },
    { "key", "uuu", no_types },
    { "modifiers", "uuuu", no_types },
    { "destroy", "", no_types },
};
const wl_interface virtual_keyboard_interface = { "zwp_virtual_keyboard_v1", 1, 4, virtual_keyboard_requests, 0, nullptr };

const wl_interface* control_manager_source_types[] = { &data_control_source_interface };
const wl_interface* control_manager_device_types[] = { &data_control_device_interface, &wl_seat_interface };
const wl_message control_manager_requests[] = {
    { "create_data_source", "n", control_manager_source_types },
    { "get_data_device", "no", control_manager_device_types },
    { "destroy", "", no_types },
};
const wl_interface control_manager_interface = { "zwlr_data_control_manager_v1", 1, 3, control_manager_requests, 0, nullptr };

const wl_interface* control_device_selection_types[] = { &data_control_source_interface };
const wl_interface* control_device_offer_types[] = { &data_control_offer_interface };
const wl_message control_device_requests[] = {
    { "set_selection", "?o", control_device_selection_types },
    { "destroy", "", no_types },
};
const wl_message control_device_events[] = {
    { "data_offer", "n", control_device_offer_types },
    { "selection", "?o", control_device_offer_types },
    { "finished", "", no_types },
};
const wl_interface data_control_device_interface
    = { "zwlr_data_control_device_v1", 1, 2, control_device_requests, 3, control_device_events };

const wl_message control_source_requests[] = {
    { "offer", "s", no_types },
    { "destroy", "", no_types },
};
const wl_message control_source_events[] = {
    { "send", "sh", no_types },
    { "cancelled", "", no_types },
};
const wl_interface data_control_source_interface
    = { "zwlr_data_control_source_v1", 1, 2, control_source_requests, 2, control_source_events };

const wl_message control_offer_requests[] = {
    { "receive", "sh", no_types },
    { "destroy", "", no_types },
};
const wl_message control_offer_events[] = {
    { "offer", "s", no_types },
};
const wl_interface data_control_offer_interface = { "zwlr_data_control_offer_v1", 1, 2, control_offer_requests, 1, control_offer_events };

struct Globals {
    wl_seat* seat = nullptr;
    wl_proxy* pointer_manager = nullptr;
    wl_proxy* keyboard_manager = nullptr;
    wl_proxy* control_manager = nullptr;
};

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    auto& globals = *static_cast<Globals*>(data);
    const std::string_view kind = interface;
    if (kind == "wl_seat" && globals.seat == nullptr)
        globals.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (kind == pointer_manager_interface.name)
        globals.pointer_manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &pointer_manager_interface, 1));
    else if (kind == keyboard_manager_interface.name)
        globals.keyboard_manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &keyboard_manager_interface, 1));
    else if (kind == control_manager_interface.name)
        globals.control_manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &control_manager_interface, 1));
}

void on_global_removed(void*, wl_registry*, std::uint32_t) { }

const wl_registry_listener registry_listener = { on_global, on_global_removed };

std::uint32_t milliseconds_now()
{
    using namespace std::chrono;
    return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The text the clipboard holds while this program owns it.
std::string clipboard_text;

void on_source_send(void*, wl_proxy*, const char*, std::int32_t fd)
{
    std::string_view rest = clipboard_text;
    while (!rest.empty()) {
        const ssize_t written = write(fd, rest.data(), rest.size());
        if (written <= 0)
            break;
        rest.remove_prefix(std::size_t(written));
    }
    close(fd);
}

void on_source_cancelled(void*, wl_proxy* source) { wl_proxy_destroy(source); }

struct SourceListener {
    void (*send)(void*, wl_proxy*, const char*, std::int32_t);
    void (*cancelled)(void*, wl_proxy*);
};
const SourceListener source_listener = { on_source_send, on_source_cancelled };

// The device's events are not needed, but a proxy that gets events must have
// a listener: these take them and let their offers go.
void on_device_offer(void*, wl_proxy*, wl_proxy* offer) { wl_proxy_destroy(offer); }
void on_device_selection(void*, wl_proxy*, wl_proxy*) { }
void on_device_finished(void*, wl_proxy*) { }
struct DeviceListener {
    void (*data_offer)(void*, wl_proxy*, wl_proxy*);
    void (*selection)(void*, wl_proxy*, wl_proxy*);
    void (*finished)(void*, wl_proxy*);
};
const DeviceListener device_listener = { on_device_offer, on_device_selection, on_device_finished };

class Input {
public:
    Input(wl_display* display, const Globals& globals, std::uint32_t width, std::uint32_t height)
        : m_display(display)
        , m_width(width)
        , m_height(height)
    {
        m_pointer = wl_proxy_marshal_flags(globals.pointer_manager, 0, &virtual_pointer_interface, 1, 0, globals.seat, nullptr);
        m_keyboard = wl_proxy_marshal_flags(globals.keyboard_manager, 0, &virtual_keyboard_interface, 1, 0, globals.seat, nullptr);
        if (globals.control_manager != nullptr) {
            m_control_manager = globals.control_manager;
            m_control_device
                = wl_proxy_marshal_flags(m_control_manager, 1, &data_control_device_interface, 1, 0, nullptr, globals.seat);
            wl_proxy_add_listener(m_control_device, reinterpret_cast<void (**)(void)>(const_cast<DeviceListener*>(&device_listener)), nullptr);
        }
    }

    bool load_keymap()
    {
        m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        const xkb_rule_names names { "evdev", "pc105", "us", "", "" };
        m_keymap = m_context != nullptr ? xkb_keymap_new_from_names(m_context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
        if (m_keymap == nullptr)
            return false;
        m_state = xkb_state_new(m_keymap);
        char* text = xkb_keymap_get_as_string(m_keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        const std::size_t size = std::strlen(text) + 1;
        const int fd = memfd_create("keymap", MFD_CLOEXEC);
        const bool written = fd >= 0 && write(fd, text, size) == ssize_t(size);
        std::free(text);
        if (!written)
            return false;
        wl_proxy_marshal_flags(m_keyboard, 0, nullptr, 1, 0, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, std::uint32_t(size));
        close(fd);
        // Each character of the US layout by the key and level that type it.
        for (xkb_keycode_t code = xkb_keymap_min_keycode(m_keymap); code <= xkb_keymap_max_keycode(m_keymap); ++code)
            for (xkb_level_index_t level = 0; level < 2; ++level) {
                const xkb_keysym_t* symbols = nullptr;
                if (xkb_keymap_key_get_syms_by_level(m_keymap, code, 0, level, &symbols) != 1)
                    continue;
                m_key_of_symbol.try_emplace(symbols[0], code);
                const std::uint32_t letter = xkb_keysym_to_utf32(symbols[0]);
                if (letter != 0 && letter < 0x80)
                    m_key_of_letter.try_emplace(char(letter), std::pair { code, level == 1 });
            }
        return true;
    }

    std::string run(std::string_view line)
    {
        const std::size_t blank = line.find(' ');
        const std::string_view verb = line.substr(0, blank);
        const std::string_view rest = blank == std::string_view::npos ? std::string_view {} : line.substr(blank + 1);
        if (verb == "move") {
            unsigned x = 0, y = 0;
            if (std::sscanf(std::string(rest).c_str(), "%u %u", &x, &y) != 2)
                return "error: move X Y";
            wl_proxy_marshal_flags(m_pointer, 1, nullptr, 1, 0, milliseconds_now(), x, y, m_width, m_height);
            frame();
        } else if (verb == "press" || verb == "release") {
            static const std::map<std::string_view, std::uint32_t> buttons = { { "1", 0x110 }, { "2", 0x112 }, { "3", 0x111 } };
            const auto button = buttons.find(rest);
            if (button == buttons.end())
                return "error: button 1, 2 or 3";
            wl_proxy_marshal_flags(m_pointer, 2, nullptr, 1, 0, milliseconds_now(), button->second, std::uint32_t(verb == "press"));
            frame();
        } else if (verb == "wheel") {
            const int steps = std::atoi(std::string(rest).c_str());
            wl_proxy_marshal_flags(m_pointer, 5, nullptr, 1, 0, WL_POINTER_AXIS_SOURCE_WHEEL);
            wl_proxy_marshal_flags(m_pointer, 7, nullptr, 1, 0, milliseconds_now(), WL_POINTER_AXIS_VERTICAL_SCROLL,
                wl_fixed_from_int(15 * steps), steps);
            frame();
        } else if (verb == "keydown" || verb == "keyup") {
            const auto code = key_named(rest);
            if (!code)
                return "error: no key " + std::string(rest);
            send_key(*code, verb == "keydown");
        } else if (verb == "key") {
            std::vector<xkb_keycode_t> held;
            std::string_view combo = rest;
            while (true) {
                const std::size_t plus = combo.find('+');
                const std::string_view name = combo.substr(0, plus);
                const auto code = key_named(modifier_name(name));
                if (!code)
                    return "error: no key " + std::string(name);
                held.push_back(*code);
                if (plus == std::string_view::npos)
                    break;
                combo.remove_prefix(plus + 1);
            }
            for (const xkb_keycode_t code : held)
                send_key(code, true);
            for (auto code = held.rbegin(); code != held.rend(); ++code)
                send_key(*code, false);
        } else if (verb == "type") {
            for (const char letter : rest) {
                const auto key = m_key_of_letter.find(letter);
                if (key == m_key_of_letter.end())
                    return std::string("error: cannot type ") + letter;
                const auto shift = key_named("Shift_L");
                if (key->second.second)
                    send_key(*shift, true);
                send_key(key->second.first, true);
                send_key(key->second.first, false);
                if (key->second.second)
                    send_key(*shift, false);
                // Typed letters come a little apart, as a person types: a
                // window that reads its events once a frame then sees each.
                wl_display_flush(m_display);
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
            }
        } else if (verb == "copy") {
            if (m_control_device == nullptr)
                return "error: the compositor has no clipboard control";
            clipboard_text = std::string(rest);
            wl_proxy* source = wl_proxy_marshal_flags(m_control_manager, 0, &data_control_source_interface, 1, 0, nullptr);
            wl_proxy_add_listener(source, reinterpret_cast<void (**)(void)>(const_cast<SourceListener*>(&source_listener)), nullptr);
            for (const char* type : { "text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING" })
                wl_proxy_marshal_flags(source, 0, nullptr, 1, 0, type);
            wl_proxy_marshal_flags(m_control_device, 0, nullptr, 1, 0, source);
        } else {
            return "error: unknown command " + std::string(verb);
        }
        if (wl_display_roundtrip(m_display) < 0)
            return "error: the compositor went away";
        return "ok";
    }

private:
    static std::string_view modifier_name(std::string_view name)
    {
        if (name == "ctrl" || name == "control")
            return "Control_L";
        if (name == "shift")
            return "Shift_L";
        if (name == "alt")
            return "Alt_L";
        if (name == "super")
            return "Super_L";
        return name;
    }

    std::optional<xkb_keycode_t> key_named(std::string_view name) const
    {
        const xkb_keysym_t symbol = xkb_keysym_from_name(std::string(name).c_str(), XKB_KEYSYM_NO_FLAGS);
        const auto key = m_key_of_symbol.find(symbol);
        if (symbol == XKB_KEY_NoSymbol || key == m_key_of_symbol.end())
            return std::nullopt;
        return key->second;
    }

    // The compositor takes a virtual keyboard's modifiers only as it is told
    // them, so every key passes the state it leaves on.
    void send_key(xkb_keycode_t code, bool down)
    {
        xkb_state_update_key(m_state, code, down ? XKB_KEY_DOWN : XKB_KEY_UP);
        wl_proxy_marshal_flags(m_keyboard, 1, nullptr, 1, 0, milliseconds_now(), code - 8, std::uint32_t(down));
        wl_proxy_marshal_flags(m_keyboard, 2, nullptr, 1, 0, xkb_state_serialize_mods(m_state, XKB_STATE_MODS_DEPRESSED),
            xkb_state_serialize_mods(m_state, XKB_STATE_MODS_LATCHED), xkb_state_serialize_mods(m_state, XKB_STATE_MODS_LOCKED),
            xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE));
    }

    void frame() { wl_proxy_marshal_flags(m_pointer, 4, nullptr, 1, 0); }

    wl_display* m_display;
    std::uint32_t m_width;
    std::uint32_t m_height;
    wl_proxy* m_pointer = nullptr;
    wl_proxy* m_keyboard = nullptr;
    wl_proxy* m_control_manager = nullptr;
    wl_proxy* m_control_device = nullptr;
    xkb_context* m_context = nullptr;
    xkb_keymap* m_keymap = nullptr;
    xkb_state* m_state = nullptr;
    std::map<xkb_keysym_t, xkb_keycode_t> m_key_of_symbol;
    std::map<char, std::pair<xkb_keycode_t, bool>> m_key_of_letter;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: wayland-input OUTPUT_WIDTH OUTPUT_HEIGHT\n");
        return 2;
    }
    const auto width = std::uint32_t(std::strtoul(argv[1], nullptr, 10));
    const auto height = std::uint32_t(std::strtoul(argv[2], nullptr, 10));
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "wayland-input: cannot reach the compositor\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &globals);
    wl_display_roundtrip(display);
    if (globals.seat == nullptr || globals.pointer_manager == nullptr || globals.keyboard_manager == nullptr) {
        std::fprintf(stderr, "wayland-input: the compositor offers no virtual pointer or keyboard\n");
        return 1;
    }
    Input input(display, globals, width, height);
    if (!input.load_keymap()) {
        std::fprintf(stderr, "wayland-input: no US keymap\n");
        return 1;
    }
    wl_display_roundtrip(display);
    std::cout << "ready" << std::endl;

    // Commands on standard input, and the compositor's events (a paste
    // asking for the clipboard) between them.
    std::string pending;
    while (true) {
        wl_display_flush(display);
        pollfd watched[2] = { { STDIN_FILENO, POLLIN, 0 }, { wl_display_get_fd(display), POLLIN, 0 } };
        if (poll(watched, 2, -1) < 0)
            continue;
        if (watched[1].revents & (POLLERR | POLLHUP))
            return 1;
        if (watched[1].revents & POLLIN) {
            if (wl_display_dispatch(display) < 0)
                return 1;
        }
        if (watched[0].revents & (POLLIN | POLLHUP)) {
            char buffer[4096];
            const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
            if (count <= 0)
                return 0;
            pending.append(buffer, std::size_t(count));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
                std::cout << input.run(std::string_view(pending).substr(0, end)) << std::endl;
        }
    }
}
