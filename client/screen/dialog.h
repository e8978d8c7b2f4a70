#pragma once
// The dialog model: every modal window of the client is one `Dialog`, a
// value of one of 33 kinds with that kind's data, and the game screen holds
// at most one open dialog with a first-in first-out queue behind it.
//
// Nothing about a dialog's widgets is stored here: the layout is rebuilt
// from the open dialog and the game screen whenever it is drawn, hit-tested
// or given an event, and what the player typed or selected lives in the
// screen's `DialogInput` (dialog_pointer.h). This module also holds the
// rules by which dialogs open, queue, close and time out.
//
// Rules: dialogs are plain values; copying one copies every text and list
// (actions copy the open dialog before they run, because they close or
// replace it). Queued dialogs are never reordered, except that an action may
// put one in front of the queue (`show_dialog_next`). Only the open dialog's
// time is ever checked.

#include "client/automap/automap.h"
#include "client/clock/screen_time.h"
#include "protocol/client_commands.h"
#include "protocol/server_messages.h"
#include "types/position.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qm::client {

struct Console;
struct DialogParts;
struct DialogScene;
struct DialogState;
enum class SessionPhase : uint8_t;

enum class DialogKind : uint8_t {
    Options = 0,
    Help = 1,
    LeaveGame = 2,
    CloseWarning = 3,
    MessageBox = 4,
    GeneralOptions = 5,
    ConsoleOptions = 6,
    NetworkOptions = 7,
    HotkeyOptions = 8,
    GraphicsOptions = 9,
    TextWindow = 10,
    EditList = 11,
    ChannelChoice = 12,
    IgnoreLists = 13,
    ViolationRequest = 14,
    HintList = 15,
    OutfitChoice = 16,
    MoveCount = 17,
    AddVip = 18,
    ChannelMember = 19,
    MarkEdit = 20,
    EditVip = 21,
    AccountLogin = 22,
    CharacterList = 23,
    WaitNotice = 24,
    About = 25,
    RecordingList = 26,
    Bestiary = 27,
    WaitingList = 28,
    UpdateOffer = 29,
    Hint = 30,
    BugReport = 31,
    ReportForm = 32,
};

// The talk line a report is about.
struct Statement {
    std::string speaker; // Who said it.
    std::string text;    // What was said.
    uint32_t id = 0;     // The server's number of the talk line.

    friend bool operator==(const Statement&, const Statement&) = default;
};

// The data of each kind; the variant index of `Dialog` is its `DialogKind`.
namespace dialog {

struct Options { friend bool operator==(const Options&, const Options&) = default; };
struct Help { friend bool operator==(const Help&, const Help&) = default; };
// "Warning" / "Are you sure you want to leave Quillmere?" from the logout button.
struct LeaveGame {
    std::string title; // The frame's title.
    std::string text;  // The question.
    friend bool operator==(const LeaveGame&, const LeaveGame&) = default;
};
// Closing the window while in the game.
struct CloseWarning { friend bool operator==(const CloseWarning&, const CloseWarning&) = default; };
// Error and information texts ("Sorry", "For Your Information", "Message of the Day", ...).
struct MessageBox {
    std::string title; // The frame's title.
    std::string text;  // The message, possibly several lines.
    friend bool operator==(const MessageBox&, const MessageBox&) = default;
};
struct GeneralOptions { friend bool operator==(const GeneralOptions&, const GeneralOptions&) = default; };
struct ConsoleOptions { friend bool operator==(const ConsoleOptions&, const ConsoleOptions&) = default; };
struct NetworkOptions { friend bool operator==(const NetworkOptions&, const NetworkOptions&) = default; };
struct HotkeyOptions { friend bool operator==(const HotkeyOptions&, const HotkeyOptions&) = default; };
struct GraphicsOptions { friend bool operator==(const GraphicsOptions&, const GraphicsOptions&) = default; };
// A text to read, or to write when `writable`; from the server's text-window message.
struct TextWindow {
    std::string text;        // The text shown or edited.
    std::string author;      // Who wrote it.
    uint32_t window_id = 0;  // The window's number towards the server.
    uint16_t item_type = 0;  // Object type of the written thing.
    uint16_t max_length = 0; // Longest text accepted.
    bool writable = false;   // The player may edit it.
    friend bool operator==(const TextWindow&, const TextWindow&) = default;
};
// A name list to edit; from the server's list-edit message.
struct EditList {
    std::string text;      // The list, one name a line.
    uint32_t list_id = 0;  // The list's number towards the server.
    uint8_t list_type = 0; // The list's type towards the server.
    friend bool operator==(const EditList&, const EditList&) = default;
};
struct ChannelChoiceEntry {
    uint16_t id = 0;  // The channel's number; 0xFFFF is the player's own private channel.
    std::string name; // As listed.
    friend bool operator==(const ChannelChoiceEntry&, const ChannelChoiceEntry&) = default;
};
struct ChannelChoice {
    std::vector<ChannelChoiceEntry> channels; // In the server's order.
    friend bool operator==(const ChannelChoice&, const ChannelChoice&) = default;
};
struct IgnoreLists { friend bool operator==(const IgnoreLists&, const IgnoreLists&) = default; };
struct ViolationRequest { friend bool operator==(const ViolationRequest&, const ViolationRequest&) = default; };
struct HintList { friend bool operator==(const HintList&, const HintList&) = default; };
struct OutfitOption {
    std::string name;              // As the server names it.
    std::optional<uint8_t> addons; // The add-ons the player may wear with it, when sent.
    uint16_t outfit_type = 0;      // Its outfit appearance.
    friend bool operator==(const OutfitOption&, const OutfitOption&) = default;
};
struct OutfitLook {
    std::array<uint8_t, 4> colours {}; // Head, body, legs, feet: outfit palette indices.
    uint16_t outfit_type = 0;          // The outfit appearance.
    uint8_t addons = 0;                // Bit 0 the first add-on, bit 1 the second.
    friend bool operator==(const OutfitLook&, const OutfitLook&) = default;
};
// The outfit chooser; from the server's outfit-window message.
struct OutfitChoice {
    std::vector<OutfitOption> outfits; // What the player may wear.
    OutfitLook look;                   // What is chosen now.
    size_t part = 0;                   // 0-3: the body part whose colour the palette sets.
    friend bool operator==(const OutfitChoice&, const OutfitChoice&) = default;
};
// How many of a dropped stack to move.
struct MoveCount {
    protocol::ItemPlace from = protocol::ItemPlaceMap {}; // Where the stack lies.
    protocol::ItemPlace to = protocol::ItemPlaceMap {};   // Where it was dropped.
    uint16_t item_type = 0; // Object type of the stack.
    uint8_t count = 0;      // The stack's count, at most 100.
    uint8_t stack_pos = 0;  // Its stack position.
    friend bool operator==(const MoveCount&, const MoveCount&) = default;
};
struct AddVip { friend bool operator==(const AddVip&, const AddVip&) = default; };
struct ChannelMember {
    uint8_t mode = 0; // 0 invite, 1 exclude.
    friend bool operator==(const ChannelMember&, const ChannelMember&) = default;
};
// A new or edited automap mark.
struct MarkEdit {
    std::optional<AutomapMark> mark; // The mark being edited; none for a new one.
    Position position;               // The marked map field.
    friend bool operator==(const MarkEdit&, const MarkEdit&) = default;
};
struct EditVip {
    uint32_t vip_id = 0; // The VIP's creature id.
    friend bool operator==(const EditVip&, const EditVip&) = default;
};
struct AccountLogin { friend bool operator==(const AccountLogin&, const AccountLogin&) = default; };
struct CharacterList {
    ScreenMs closes_at = 0; // Closes by itself at this clock time.
    friend bool operator==(const CharacterList&, const CharacterList&) = default;
};
// "Connecting" and "Please wait" notices of the login flow.
struct WaitNotice {
    std::string title;                 // The frame's title.
    std::string text;                  // The notice.
    std::optional<ScreenMs> closes_at; // A timed notice closes at this clock time; an untimed one gives way to the next dialog.
    friend bool operator==(const WaitNotice&, const WaitNotice&) = default;
};
struct About { friend bool operator==(const About&, const About&) = default; };
// The recordings list; the entries are the game screen's.
struct RecordingList { friend bool operator==(const RecordingList&, const RecordingList&) = default; };
struct Bestiary {
    std::vector<protocol::BestiaryEntry> entries; // From the server's creature-information message.
    friend bool operator==(const Bestiary&, const Bestiary&) = default;
};
// The server's waiting list: "Trying to reconnect in {} {}{}."
struct WaitingList {
    std::string text;      // The server's text.
    ScreenMs retry_at = 0; // When the connection is tried again.
    uint8_t seconds = 0;   // The wait the server gave.
    friend bool operator==(const WaitingList&, const WaitingList&) = default;
};
// A newer version of the program: the offer, then the download's progress.
struct UpdateOffer {
    std::optional<uint64_t> progress; // Bytes fetched so far; none until the download starts.
    std::string version;              // The offered version.
    uint64_t size = 0;                // Total bytes to fetch.
    friend bool operator==(const UpdateOffer&, const UpdateOffer&) = default;
};
struct Hint {
    uint8_t hint = 0; // Tutorial hint 1-14 (0 shows 1, larger numbers 14).
    friend bool operator==(const Hint&, const Hint&) = default;
};
struct BugReport { friend bool operator==(const BugReport&, const BugReport&) = default; };
// The rule-violation report.
struct ReportForm {
    std::optional<std::string> name;     // The reported player.
    std::optional<Statement> statement;  // The talk line reported.
    friend bool operator==(const ReportForm&, const ReportForm&) = default;
};

} // namespace dialog

using Dialog = std::variant<dialog::Options, dialog::Help, dialog::LeaveGame, dialog::CloseWarning, dialog::MessageBox,
    dialog::GeneralOptions, dialog::ConsoleOptions, dialog::NetworkOptions, dialog::HotkeyOptions,
    dialog::GraphicsOptions, dialog::TextWindow, dialog::EditList, dialog::ChannelChoice, dialog::IgnoreLists,
    dialog::ViolationRequest, dialog::HintList, dialog::OutfitChoice, dialog::MoveCount, dialog::AddVip,
    dialog::ChannelMember, dialog::MarkEdit, dialog::EditVip, dialog::AccountLogin, dialog::CharacterList,
    dialog::WaitNotice, dialog::About, dialog::RecordingList, dialog::Bestiary, dialog::WaitingList,
    dialog::UpdateOffer, dialog::Hint, dialog::BugReport, dialog::ReportForm>;
static_assert(std::variant_size_v<Dialog> == 33);

DialogKind dialog_kind(const Dialog&);

// What a dialog's layout reads of the parts the dialogs' input and actions
// change; the screen's own is `dialog_scene` (game_screen.h).
DialogScene dialog_scene(const DialogParts&);

// ----------------------------------------------------------------------------
// Opening, queueing, closing and time-outs.

// Shows the dialog at once when none is open, or in place of an untimed
// wait notice; otherwise queues it at the back.
void open_dialog(DialogState&, Dialog);

// Who takes the focus when the last dialog closes: the console's input
// line, on an active screen, which then counts as input seen.
struct DialogFocus {
    Console& console;
    bool& input_seen;
    bool screen_active = true;
};

// Drops the open dialog and shows the front of the queue, if any. When no
// dialog is left on an active screen, the input line takes the focus.
void close_dialog(DialogParts&);
void close_dialog(DialogState&, const DialogFocus&);

// Shows the dialog before the ones already queued: it goes to the front
// of the queue and the open dialog closes.
void show_dialog_next(DialogState&, const DialogFocus&, Dialog);

enum class DialogTimeOut : uint8_t {
    None = 0,            // Nothing ran out.
    Closed = 1,          // The open dialog ran out and was closed.
    RetryConnection = 2, // A waiting list ran out outside the game: connect to the game world again.
};

// Closes the open dialog when its time has come (character list, timed
// wait notice, waiting list), checked against the game clock `now_ms`; a
// waiting list retries only outside the game. Run by the tick.
DialogTimeOut run_dialog_time_outs(DialogState&, const DialogFocus&, SessionPhase, ScreenMs now_ms);

} // namespace qm::client
