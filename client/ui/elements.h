#pragma once
// The identifiers of everything on the screen that can be clicked, and the
// hit-region entries that place them.
//
// A `UiElement` is a tag (its variant index, 0 to 31) with the payload that
// tag carries; "no element" is an empty `std::optional<UiElement>`. Input
// code keeps elements (the pressed one, the hovered one) and compares them
// with `==`, which compares the tag and then the payload field by field. A
// side-window identity compares the container id only for containers
// (kind 0), so a Battle toggle equals every other Battle toggle.
//
// Rules: elements are plain values, cheap to copy, and never point into the
// screen. The numbering of the tags is fixed: settings, tooltips and tests
// name elements by it.

#include "client/ui/combat_state.h"
#include "render/geometry.h"

#include <cstdint>
#include <optional>
#include <variant>

namespace qm::client {

// The kinds of side window in the sidebar's column.
enum class SideWindowKind : uint8_t {
    Container = 0,
    Skills = 1,
    Battle = 2,
    Trade = 3,
    Vip = 4,
};

// Which side window: its kind, and for a container also the container's
// number. The number is ignored for the other kinds, in comparisons too.
struct SideWindowId {
    SideWindowKind kind = SideWindowKind::Container; // What the window shows.
    uint8_t container_id = 0;                        // The container's number; 0 for the other kinds.

    friend bool operator==(const SideWindowId& a, const SideWindowId& b)
    {
        return a.kind == b.kind && (a.kind != SideWindowKind::Container || a.container_id == b.container_id);
    }
};

// What a scrollbar scrolls.
namespace scroll_target {
struct Window {
    SideWindowId window; // The side window whose content scrolls.
    friend bool operator==(const Window&, const Window&) = default;
};
struct Console {
    friend bool operator==(const Console&, const Console&) = default;
};
struct DialogList {
    uint64_t widget = 0; // Index of the open dialog's list, text area or slider.
    friend bool operator==(const DialogList&, const DialogList&) = default;
};
} // namespace scroll_target

// Tags 0 WindowScroll, 1 ConsoleScroll, 2 DialogListScroll.
using ScrollTarget = std::variant<scroll_target::Window, scroll_target::Console, scroll_target::DialogList>;

namespace element {

// Sidebar buttons.
struct SideWindowToggle { SideWindowId window; friend bool operator==(const SideWindowToggle&, const SideWindowToggle&) = default; }; // 0: Skills, Battle or VIP.
struct LogoutButton { friend bool operator==(const LogoutButton&, const LogoutButton&) = default; };             // 1
struct StopButton { friend bool operator==(const StopButton&, const StopButton&) = default; };                   // 2
struct RecButton { friend bool operator==(const RecButton&, const RecButton&) = default; };                      // 3: the recording button.
struct ReplayButton { uint8_t control = 0; friend bool operator==(const ReplayButton&, const ReplayButton&) = default; }; // 4: playback control 0-4.
struct InventoryToggle { friend bool operator==(const InventoryToggle&, const InventoryToggle&) = default; };     // 5
struct CompassButton { friend bool operator==(const CompassButton&, const CompassButton&) = default; };           // 6
struct OptionsButton { friend bool operator==(const OptionsButton&, const OptionsButton&) = default; };           // 7
struct HelpButton { friend bool operator==(const HelpButton&, const HelpButton&) = default; };                   // 8
struct FightModeButton {                                                                                         // 9
    FightMode mode = FightMode::Offensive;
    friend bool operator==(const FightModeButton&, const FightModeButton&) = default;
};
struct ChaseModeButton { // 10
    ChaseMode mode = ChaseMode::Stand;
    friend bool operator==(const ChaseModeButton&, const ChaseModeButton&) = default;
};
struct SecureModeButton { friend bool operator==(const SecureModeButton&, const SecureModeButton&) = default; }; // 11
// Console buttons.
struct NewChannelButton { friend bool operator==(const NewChannelButton&, const NewChannelButton&) = default; }; // 12
struct IgnoreButton { friend bool operator==(const IgnoreButton&, const IgnoreButton&) = default; };             // 13
struct VolumeButton { friend bool operator==(const VolumeButton&, const VolumeButton&) = default; };             // 14
struct CloseChannelButton { friend bool operator==(const CloseChannelButton&, const CloseChannelButton&) = default; }; // 15
struct ServerMessagesButton { friend bool operator==(const ServerMessagesButton&, const ServerMessagesButton&) = default; }; // 16
struct TabsLeftButton { friend bool operator==(const TabsLeftButton&, const TabsLeftButton&) = default; };       // 17
struct TabsRightButton { friend bool operator==(const TabsRightButton&, const TabsRightButton&) = default; };     // 18
struct ConsoleTab { uint32_t tab_id = 0; friend bool operator==(const ConsoleTab&, const ConsoleTab&) = default; }; // 19: the channel's tab id.
// The mini-map's buttons: 0 zoom out, 1 zoom in, 2 floor up, 3 floor down, 4 centre.
struct AutomapButton { uint8_t button = 0; friend bool operator==(const AutomapButton&, const AutomapButton&) = default; }; // 20
// A widget of the open dialog; `item` is a list row or colour cell, else 0.
struct DialogElement {
    uint64_t widget = 0; // Index into the dialog's widget list.
    uint64_t item = 0;   // Row or cell inside the widget.
    friend bool operator==(const DialogElement&, const DialogElement&) = default;
}; // 21
// A side window's title button: 0 show higher container, 1 minimise or maximise, 2 close.
struct SideWindowButton {
    SideWindowId window; // Whose title bar.
    uint8_t button = 0;  // 0, 1 or 2.
    friend bool operator==(const SideWindowButton&, const SideWindowButton&) = default;
}; // 22
struct ConsoleResize { friend bool operator==(const ConsoleResize&, const ConsoleResize&) = default; };         // 23: the bar above the console.
struct SideWindowFrame { SideWindowId window; friend bool operator==(const SideWindowFrame&, const SideWindowFrame&) = default; }; // 24: grab to move or resize.
struct ScrollArrow {
    uint8_t direction = 0; // 0 towards the start (up or left), 1 towards the end.
    ScrollTarget target;   // What it scrolls.
    friend bool operator==(const ScrollArrow&, const ScrollArrow&) = default;
}; // 25
struct ScrollThumb { ScrollTarget target; friend bool operator==(const ScrollThumb&, const ScrollThumb&) = default; }; // 26
struct ScrollTrack { ScrollTarget target; friend bool operator==(const ScrollTrack&, const ScrollTrack&) = default; }; // 27
// The login screen's menu: 0 "Enter Game", 1 "Access Account", 2 "Options", 3 "Info", 4 "Recordings", 5 "Exit Game".
struct LoginMenuButton { uint8_t code = 0; friend bool operator==(const LoginMenuButton&, const LoginMenuButton&) = default; }; // 28
// The Trade window's buttons: 0 accept, 1 reject or cancel.
struct TradeButton { uint8_t button = 0; friend bool operator==(const TradeButton&, const TradeButton&) = default; }; // 29
struct HintButton { friend bool operator==(const HintButton&, const HintButton&) = default; };                 // 30
struct NoticeLink { uint64_t index = 0; friend bool operator==(const NoticeLink&, const NoticeLink&) = default; }; // 31: a link of the login notice.

} // namespace element

using UiElement = std::variant<element::SideWindowToggle, element::LogoutButton, element::StopButton, element::RecButton,
    element::ReplayButton, element::InventoryToggle, element::CompassButton, element::OptionsButton, element::HelpButton,
    element::FightModeButton, element::ChaseModeButton, element::SecureModeButton, element::NewChannelButton,
    element::IgnoreButton, element::VolumeButton, element::CloseChannelButton, element::ServerMessagesButton,
    element::TabsLeftButton, element::TabsRightButton, element::ConsoleTab, element::AutomapButton,
    element::DialogElement, element::SideWindowButton, element::ConsoleResize, element::SideWindowFrame,
    element::ScrollArrow, element::ScrollThumb, element::ScrollTrack, element::LoginMenuButton, element::TradeButton,
    element::HintButton, element::NoticeLink>;
static_assert(std::variant_size_v<UiElement> == 32);

// The tag of an element, 0 to 31; "no element" is 255.
inline constexpr uint8_t no_element_tag = 255;
uint8_t ui_element_tag(const UiElement&);
uint8_t ui_element_tag(const std::optional<UiElement>&);

// Whether the element looks pressed: the left button holds it and the
// pointer is still over it. Moving off lets it spring back (and releasing
// there does not press it).
bool looks_pressed(const std::optional<UiElement>& grab, const std::optional<UiElement>& hovered, const UiElement&);

// Tag and payload equal. Absent equals only absent.
bool ui_element_eq(const std::optional<UiElement>&, const std::optional<UiElement>&);
bool scroll_target_eq(const ScrollTarget&, const ScrollTarget&);

// A rectangle of the screen and what a press there reaches.
struct HitRegion {
    render::Rect rect; // Screen pixels; a point is inside when x <= px < x + w and y <= py < y + h.
    UiElement element; // What lies there.

    friend bool operator==(const HitRegion&, const HitRegion&) = default;
};

// Whether the point lies in the rectangle (left and top edges included).
constexpr bool rect_contains(const render::Rect& rect, int32_t x, int32_t y)
{
    return x >= rect.x && y >= rect.y && int64_t(x) < int64_t(rect.x) + rect.w && int64_t(y) < int64_t(rect.y) + rect.h;
}

} // namespace qm::client
