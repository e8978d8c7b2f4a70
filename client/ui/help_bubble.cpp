/*
 * Turns an area number into a help bubble, finds room for it near its target and draws it.
 * help_texts looks up the text, measures it with a first layout, fixes the bubble's sides from
 * that and lays the text out again for the final width. place_help_bubble then needs those
 * finished sides and the target to choose a rectangle, and draw_help_bubble paints the frame and
 * the text into the rectangle it is handed. Nothing is remembered between calls: the HelpBubble
 * and the rectangle carry all that the next step needs.
 */
#include "client/ui/help_bubble.h"

#include "client/ui/skin_frame.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qm::client {

namespace {

// The inner width of the widest bubble, 322 - 2 * 4 = 314, so the measuring layout wraps no
// earlier than the largest bubble requires. Change it together with widest_bubble and
// bubble_padding.
constexpr int32_t first_layout_width = 314;
// Pixels between the bubble's edge and its text on each of the four sides, so a side is its text's
// extent plus 8.
constexpr int32_t bubble_padding = 4;
// Lower bound for the width and the height alike. It is itself 3 modulo 4, so raising a short side
// to it keeps the step of bubble_side.
constexpr int32_t smallest_side = 43;
constexpr int32_t widest_bubble = 322;
// Also 3 modulo 4. It leaves 447 - 8 = 439 pixels for the text's height.
constexpr int32_t tallest_bubble = 447;
// Used in two ways: the least distance from the bubble to each screen edge, and the gap between
// the bubble and its target.
constexpr int32_t screen_margin = 3;

// Each text is its title line, then a few sentences for a new player. The
// lines are broken by hand to fit the widest bubble's inner 314 pixels in
// the text's font: wrapping keeps the word that crosses the limit on its
// line, and the bubble's clip would cut it.
constexpr std::array<std::pair<uint32_t, std::string_view>, 30> area_texts { {
    { 10, "<B>Automap<N>\n"
          "<br=5>The automap draws the world as you have explored it.\n"
          "Every field you have seen keeps its colour, so you can\n"
          "find your way back later.\n"
          "<br=3>Use the arrow buttons to look around and the floor\n"
          "buttons to see the floors above and below you. Click a\n"
          "field to walk there. Right-click to set a mark with a note\n"
          "of your own." },
    { 11, "<B>Status Bars<N>\n"
          "<br=5>The red bar shows your health points, the blue bar your\n"
          "mana points. When your health falls to zero your\n"
          "character dies, so heal before it runs low.\n"
          "<br=3>Both bars fill up again slowly while you rest, and faster\n"
          "when you have eaten." },
    { 12, "<B>Inventory<N>\n"
          "<br=5>Your inventory holds what your character wears and\n"
          "carries: a helmet, an amulet, a backpack, armour, a shield,\n"
          "a weapon, legs, boots, a ring and ammunition.\n"
          "<br=3>Drag items onto a slot to put them on, or onto the map to\n"
          "drop them. Capacity shows how much more you can carry." },
    { 13, "<B>Minimised Inventory<N>\n"
          "<br=5>The inventory is folded away to leave more room for\n"
          "other windows. Your health, mana and capacity are still\n"
          "shown.\n"
          "<br=3>Click the small button beside it to unfold the whole\n"
          "inventory again." },
    { 14, "<B>Combat Controls and Other Buttons<N>\n"
          "<br=5>The three fighting buttons choose how hard you attack:\n"
          "full offence, balanced, or full defence. The chase button\n"
          "makes you follow your target; the secure button keeps\n"
          "you from attacking other players by accident.\n"
          "<br=3>The buttons below open your skills, the battle list, your\n"
          "VIP list and the options." },
    { 15, "<B>Combat Controls and Other Buttons<N>\n"
          "<br=5>With the inventory minimised, the fighting buttons sit in\n"
          "one row: full offence, balanced, full defence, chase and\n"
          "secure mode.\n"
          "<br=3>The other buttons still open your skills, the battle list,\n"
          "the VIP list and the options." },
    { 16, "<B>Control Buttons<N>\n"
          "<br=5>These buttons open the options, the help menu, and the\n"
          "quest log, and let you leave the game.\n"
          "<br=3>Always log out in a safe place such as a house or a\n"
          "temple: your character stays in the world for a while\n"
          "after you leave." },
    { 17, "<B>Skills<N>\n"
          "<br=5>The skills window lists your level, experience, health,\n"
          "mana, capacity and the skills you train by using them:\n"
          "fist, club, sword, axe and distance fighting, shielding\n"
          "and fishing.\n"
          "<br=3>The bar under each skill shows how far you are from the\n"
          "next level." },
    { 18, "<B>Battle<N>\n"
          "<br=5>The battle list shows the creatures around you on your\n"
          "floor. Click a name to attack that creature, and click it\n"
          "again to stop.\n"
          "<br=3>The creature you attack is marked in red, the one you\n"
          "follow in green." },
    { 19, "<B>VIP<N>\n"
          "<br=5>Your VIP list holds the players you want to keep an eye\n"
          "on. Names in green are online, names in red are not.\n"
          "<br=3>Right-click the list to add a player, or a name to send a\n"
          "message, edit or remove it." },
    { 20, "<B>Open Containers<N>\n"
          "<br=5>Every bag, backpack or chest you open gets a window here.\n"
          "Drag items between the windows, into your inventory or\n"
          "onto the map.\n"
          "<br=3>Use the arrow at the top to go back to the container\n"
          "that holds this one, and the cross to close the window." },
    { 21, "<B>Trade<N>\n"
          "<br=5>The trade window shows what you offer at the top and\n"
          "what the other player offers below. Look at each item\n"
          "before you agree.\n"
          "<br=3>Press Accept when you are content; the trade happens\n"
          "only when both of you have accepted. Cancel ends it\n"
          "without any exchange." },
    { 22, "<B>Console<N>\n"
          "<br=5>The console shows what is said around you, messages from\n"
          "the server and your private talks. Type into the line at\n"
          "the bottom and press Enter to speak.\n"
          "<br=3>Start a line with a name between asterisks, such as\n"
          "*Alba* hello, to send a private message." },
    { 23, "<B>Console Channels<N>\n"
          "<br=5>Each tab is one channel: the default channel of the\n"
          "people around you, the server's messages, and the\n"
          "channels and private talks you have opened.\n"
          "<br=3>Click a tab to read it, right-click it for more, and use\n"
          "the buttons beside the tabs to open a channel or close\n"
          "the one you are reading." },
    { 1000, "<B>Creatures<N>\n"
            "<br=5>Creatures live everywhere in the world. Some are\n"
            "harmless, others attack you on sight. The bar above a\n"
            "creature shows its health.\n"
            "<br=3>Click a creature with the right button to attack it, and\n"
            "look at it first to learn what it is." },
    { 1001, "<B>Your Character<N>\n"
            "<br=5>This is you. Walk with the arrow keys or by clicking on a\n"
            "field of the map. The bar above you shows your health.\n"
            "<br=3>Your name is drawn in the colour of your health: green\n"
            "while you are well, red when you are close to death." },
    { 1002, "<B>Containers<N>\n"
            "<br=5>Bags, boxes and chests hold other items. Use one to open\n"
            "it: its window appears on the right side of the screen.\n"
            "<br=3>Drag items into an open container to keep them there." },
    { 1100, "<B>Ladders<N>\n"
            "<br=5>A ladder leads to the floor above. Use it to climb up." },
    { 1101, "<B>Sewer Grates<N>\n"
            "<br=5>A sewer grate leads down into the sewers below the town.\n"
            "Use it to climb down." },
    { 1102, "<B>Dungeon Floor<N>\n"
            "<br=5>Dark holes and ramps lead to the floors below. Step on\n"
            "them to go down, and take care: dungeons are full of\n"
            "creatures." },
    { 1103, "<B>Levers<N>\n"
            "<br=5>A lever works something nearby, such as a door, a bridge\n"
            "or a wall that moves aside. Use it to pull it." },
    { 1104, "<B>Doors<N>\n"
            "<br=5>Use a door to open or close it. Some doors are locked and\n"
            "need a key, which you use on the door." },
    { 1105, "<B>Special Doors<N>\n"
            "<br=5>Some doors open only for characters of a certain level\n"
            "or for those who have finished a quest. Look at the door\n"
            "to learn what it asks of you." },
    { 1106, "<B>Stairs<N>\n"
            "<br=5>Stairs lead to another floor. Walk onto them to go up or\n"
            "down." },
    { 1107, "<B>Mailboxes<N>\n"
            "<br=5>Put a letter or a parcel with an address label into a\n"
            "mailbox to send it to another player's depot." },
    { 1108, "<B>Depot boxes<N>\n"
            "<br=5>A depot box keeps your belongings safe. Open it to store\n"
            "items you do not want to carry around; only you can open\n"
            "your own depot." },
    { 1109, "<B>Dustbins<N>\n"
            "<br=5>Throw away what you no longer need into a dustbin: it is\n"
            "gone for good." },
    { 1110, "<B>Stone Piles<N>\n"
            "<br=5>A pile of stones sometimes hides a way down. Use a shovel\n"
            "on it to dig it open." },
    { 1111, "<B>Signs<N>\n"
            "<br=5>Look at a sign to read it. Signs tell you where a road\n"
            "leads or whose house you are standing in front of." },
    { 1112, "<B>Books and Scrolls<N>\n"
            "<br=5>Use a book or a scroll to read it. Some you can also write\n"
            "into, to keep notes or send messages." },
} };

// The smallest side at least `needed` that is 3 modulo 4, in the bounds.
int32_t bubble_side(int32_t needed, int32_t largest)
{
    // Rounding goes upwards only, so the text never loses room to it: 308 becomes 311, and 311
    // stays as it is.
    int32_t side = needed;
    while (side % 4 != 3)
        ++side;
    // The bounds are applied last and win over the rounding. A needed width of 320 is stepped to
    // 323 and then cut to 322, which still holds the 320 asked for.
    return std::clamp(side, smallest_side, largest);
}

} // namespace

// Searches the table from the front by area number, so the entries need no particular order. An
// unknown number gives an empty view, which help_texts takes as "no bubble". The views refer to
// string literals and stay valid for the whole run of the program.
std::string_view help_text_of(uint32_t area)
{
    const auto found = std::ranges::find(area_texts, area, &std::pair<uint32_t, std::string_view>::first);
    return found == area_texts.end() ? std::string_view {} : found->second;
}

// Gives no bubble for an area without a text, so a caller has to test the result before placing or
// drawing it.
std::optional<HelpBubble> help_texts(const render::Assets& assets, uint32_t area, const render::Rect& target)
{
    const std::string_view text = help_text_of(area);
    if (text.empty())
        return std::nullopt;
    // This layout serves only to measure the text; its runs are dropped once the extent is known.
    const render::Size extent = help_runs_extent(assets, layout_help_text(assets, text, first_layout_width));
    HelpBubble bubble;
    // The padding is added before rounding, so it is part of the side. A text 300 pixels wide
    // needs 308 and gets 311, which leaves 303 inside for the second layout.
    bubble.width = bubble_side(extent.width + 2 * bubble_padding, widest_bubble);
    bubble.height = bubble_side(extent.height + 2 * bubble_padding, tallest_bubble);
    // Laid out once more for the bubble's inner width, and the size kept: a
    // narrower layout may wrap into more lines, which the clip then cuts.
    bubble.runs = layout_help_text(assets, text, bubble.width - 2 * bubble_padding);
    // Kept with the bubble because place_help_bubble positions it around this rectangle.
    bubble.target = target;
    bubble.area = area;
    return bubble;
}

// Tries eight positions around the target in a fixed order and takes the first that lies wholly on
// the screen with its margin. Only when none fits does the pointer matter. The result always has
// the bubble's own width and height, whatever the size of the screen.
render::Rect place_help_bubble(const HelpBubble& bubble, int32_t screen_width, int32_t screen_height, int32_t pointer_x)
{
    const render::Rect& a = bubble.target;
    const int32_t w = bubble.width;
    const int32_t h = bubble.height;
    // A coordinate of exactly 0 moves to the margin, since fits would refuse it. With the target
    // at x = w + 3 the left position comes out as 0 and becomes 3: the bubble then ends right at
    // the target's edge, giving up the gap but not covering it. Values of 1 or 2 are left alone
    // and fail in fits.
    const auto settle = [](int32_t value) { return value == 0 ? screen_margin : value; };
    const auto fits = [&](int32_t x, int32_t y) {
        return x >= screen_margin && y >= screen_margin && x + w <= screen_width - screen_margin
            && y + h <= screen_height - screen_margin;
    };
    // Left of the target with the gap between them: a target at x = 500 and a bubble 311 wide give
    // 186, so the bubble ends at 497.
    const int32_t left = settle(a.x - w - screen_margin);
    const int32_t right = settle(a.x + a.w + screen_margin);
    const int32_t top_aligned = settle(a.y);
    // Lines up the two bottom edges. It goes negative when the bubble is taller than the space
    // above the target's bottom, and fits then refuses it.
    const int32_t bottom_aligned = settle(a.y + a.h - h);
    // Like bottom_aligned but 3 pixels higher, which makes room for a target that ends exactly at
    // the screen's bottom. If the target reaches beyond the screen, the bubble is held to the
    // screen's bottom margin instead: on a screen 600 high, a target ending at 620 and a bubble
    // 103 high give 600 - 3 - 103 = 494.
    int32_t inside_bottom = a.y + a.h - 3 > screen_height - screen_margin ? screen_height - screen_margin - h
                                                                          : a.y + a.h - h - screen_margin;
    // A bubble that would start above the margin is pushed down to it; fits still checks whether
    // its lower end stays on the screen.
    inside_bottom = inside_bottom <= 2 ? screen_margin : settle(inside_bottom);
    // The order is the preference: beside the target first, left before right at each height, then
    // below it and last above it. Reordering the entries changes where bubbles appear whenever
    // several positions fit.
    const std::array<std::pair<int32_t, int32_t>, 8> candidates { {
        { left, top_aligned },
        { right, top_aligned },
        { left, bottom_aligned },
        { right, bottom_aligned },
        { left, inside_bottom },
        { right, inside_bottom },
        { settle(a.x), settle(a.y + a.h + screen_margin) },
        { settle(a.x), settle(a.y - h - screen_margin) },
    } };
    for (const auto& [x, y] : candidates)
        if (fits(x, y))
            return { x, y, w, h };
    // The last resort goes to the top of the screen, on the half away from the pointer, and may
    // cover the target. On a screen 800 wide with a bubble 311 wide, a pointer at 100 gives x =
    // 800 - 3 - 311 = 486, while one at 400 or beyond gives x = 3.
    const int32_t x = pointer_x < screen_width / 2 ? screen_width - screen_margin - w : screen_margin;
    return { x, screen_margin, w, h };
}

// The rectangle should have the size place_help_bubble returned, because the runs were laid out
// for that width less the padding and are not wrapped again here.
void draw_help_bubble(const HelpBubble& bubble, render::Painter& painter, const render::Rect& rect)
{
    const int32_t w = rect.w;
    const int32_t h = rect.h;
    // The frame and its centre go to the painter before the text, so that the text lies on top.
    // The pieces are worked out from the size alone, and the rectangle's corner is passed
    // separately.
    render::push_skin_pieces(painter, frame_placements(w, h, menu_frame, menu_centre), rect.x, rect.y);
    // The text gets the rectangle less 4 pixels on every side, the same inner width the second
    // layout used: 311 outside leaves 303.
    draw_help_runs(painter, bubble.runs,
        { rect.x + bubble_padding, rect.y + bubble_padding, w - 2 * bubble_padding, h - 2 * bubble_padding });
}

} // namespace qm::client
