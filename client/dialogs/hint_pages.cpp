/*
 * Holds the texts of the tutorial hints in a table fixed at compile time and hands one out by its
 * number. A text's place in the table is its number, counted from 1, so inserting or reordering
 * entries renumbers those behind them. The texts carry markup tags and line feeds that are passed
 * on untouched; `hint_content` gives them to `layout_help_text`, which turns them into runs. The
 * table's size is written out: a text too many does not compile, but one too few leaves an empty
 * view at the end without an error.
 */
#include "client/dialogs/hint_pages.h"

#include <array>

namespace qm::client {

namespace {

// Paragraphs are parted by a line feed and a small gap; headings are drawn
// in the heading colour and the text after them in the normal one.
constexpr std::array<std::string_view, 14> texts {
    // 1: First Login
    "<b>Welcome to Quillmere!<n> You have just arrived on Fennholme, the island where every Quillian begins. Take your time: the "
    "people of the island are glad to help a newcomer.\n<br=4>"
    "<h>Moving:<n> Walk with the arrow keys or W, A, S and D, or click on a field of the map to walk there. "
    "Stairs, ladders and holes take you to other floors.\n<br=4>"
    "<h>Talking:<n> Press Enter to open the line at the bottom of the screen, type, and press Enter again to "
    "speak (without \"WASD Mode\", just type). Everybody close by reads what you say, and what they "
    "answer appears in the console.\n<br=4>"
    "<h>Looking and using:<n> Hold Shift and click on a field to learn what you see there. A right click uses "
    "a thing, and Ctrl with a click opens a menu with everything else you can do with it. Without \"Classic "
    "Control\" a right click opens that menu, and Ctrl with a click uses.\n<br=4>"
    "<h>Fighting:<n> Click on a creature in the Battle window, or right-click it on the map, to attack "
    "it; the buttons beside your inventory choose how hard you fight.\n<br=4>"
    "<h>Where to start:<n> Follow the road east to Fennholme Crossroad and greet the people there with \"hi\". "
    "The temple in the middle of the village is a safe place to return to. "
    "The Help button shows this hint again.",

    // 2: NPC Bramwold
    "<b>Talking to People.<n> Bramwold is one of the people of Fennholme who are not played by anyone: a character of the game that "
    "answers when you speak to it. Stand close to him, press Enter to open the line at the bottom of "
    "the screen, type \"hi\" and press Enter again to greet him.\n<br=4>"
    "He will answer you, and so will anybody else who is near. Whatever is said around you is written into "
    "the console, so you can read the whole conversation there again if a sentence went by too fast.\n<br=4>"
    "Ask about the words he stresses in his answers: they are the topics he knows about. Say \"bye\" when "
    "you are done, so that he can turn to the next visitor.\n<br=4>"
    "Other players read what you type as well. Be polite, and never tell anyone your account or password.",

    // 3: Fennholme Crossroad
    "<b>Fennholme Crossroad.<n> This is the village of Fennholme, where the island's roads meet. Most of what a beginner needs can be "
    "found within a few steps of here.\n<br=4>"
    "<h>The temple:<n> In the middle of the village stands the temple. Its healer tends to those who are "
    "badly wounded or poisoned: ask her for \"heal\" when your health is low and nobody else can help. If "
    "you die, you wake up here again.\n<br=4>"
    "<h>The academy:<n> North of the temple is the academy, where Aldemar teaches new Quillians. Visit him "
    "early: his missions show you the island and his library answers many questions.\n<br=4>"
    "<h>The shops:<n> Around the square you find shops for weapons, armour, food and tools. The keepers buy "
    "what you find on your way, too, though rarely for the price you hoped. Most shops close their "
    "doors at night, so plan your shopping for the day.\n<br=4>"
    "<h>First advice:<n> Buy a rope and a shovel before you go exploring, and always carry some food: eating "
    "helps your health come back. Look at the signs on the roads to find your way, and at the map in the sidebar.",

    // 4: NPC Aldemar
    "<b>The Academy.<n> Aldemar runs the academy of Fennholme. He gives missions to new Quillians: small tasks that lead you "
    "around the island and teach you its ways. Greet him with \"hi\" and ask him for a \"mission\".\n<br=4>"
    "His library holds books on the world and its creatures. Use a book to read it. Come back to him "
    "whenever you have finished a mission: he always has another one ready.",

    // 5: Buying & Selling
    "<b>Buying and Selling.<n> The shop keepers of Quillmere trade with anyone who asks. Stand close to one and greet them with "
    "\"hi\". Then ask for their \"offer\" to hear what they sell and what they buy.\n<br=4>"
    "To buy, say what you want, for example \"buy torch\", and answer \"yes\" when they name the price. To "
    "sell, say \"sell\" and the name of the item you carry. You can name an amount as well, as in \"buy "
    "5 apples\".\n<br=4>"
    "Money goes into your backpack as coins. Keep an eye on your capacity: whatever you buy has to be "
    "carried.\n<br=4>"
    "Not every keeper buys everything. Ask around: the one who sells weapons pays best for them, and the "
    "baker has no use for your old boots.",

    // 6: Underground
    "<b>Underground.<n> You have gone below the surface. The caves and dungeons of Quillmere are where the creatures live, and "
    "where the treasures are.\n<br=4>"
    "<h>Fighting:<n> To attack a creature, click on it in the Battle window, right-click it, or "
    "choose \"Attack\" in its menu. A red square shows whom you are fighting. Your character keeps hitting until the "
    "creature is dead, you are too far away, or you press Escape.\n<br=4>"
    "<h>Light:<n> It is dark down here. Carry a torch and use it to light it; without light you will hardly "
    "see the walls or the creatures coming for you.\n<br=4>"
    "<h>Health:<n> Watch the red bar of your health. When it runs low, step back from the fight, eat "
    "something and wait: health comes back by itself while you are fed. Poison, shown by an icon in the "
    "sidebar, keeps hurting you for a while longer. A creature that is stronger than "
    "you is better left alone for now.\n<br=4>"
    "<h>Finding your way:<n> The map in the top corner of the sidebar draws everything you have seen. Use "
    "its buttons to look at the floors above and below, so that you can always find the way back up. Set a "
    "mark on it where you found the way down.",

    // 7: First Experience Points
    "<b>Experience.<n> You have won your first fight and gained experience points. Every creature you defeat gives you some; "
    "the stronger the creature, the more you get.\n<br=4>"
    "Experience makes you rise in level. The Skills window shows your experience, your level and how far "
    "you are from the next one.\n<br=4>"
    "<h>Loot:<n> Defeated creatures leave their bodies behind, and these often hold something useful: coins, "
    "food, weapons. Use the body to open it and drag what you want into your backpack. Be quick: bodies "
    "rot away after a while.\n<br=4>"
    "What you cannot use yourself, a shop keeper may buy from you. Skins, feathers and the like are "
    "worth picking up and selling.",

    // 8: Advancing to Level 2
    "<b>Level 2.<n> Congratulations, you have reached level 2! Each new level makes your character stronger.\n<br=4>"
    "<h>What improves:<n>\n"
    "<indent=10>Your maximum hit points rise, so you can take more blows.\n"
    "Your maximum mana rises, for the spells you will learn.\n"
    "You walk a little faster.\n"
    "Your capacity grows, so you can carry more.<indent=0>\n<br=4>"
    "Your health and mana are not filled up by a new level: eat and rest to bring them back. Keep fighting "
    "creatures that suit your strength and the next level will follow.\n<br=4>"
    "Each level needs more experience than the one before. The Skills window shows how much you still "
    "need; its bar fills up as you go.",

    // 9: First Skill Advance
    "<b>Skills.<n> One of your skills has just advanced. Skills measure how well you fight with your fists, with clubs, "
    "swords and axes, with distance weapons, how well you block with a shield and how well you fish.\n<br=4>"
    "A skill rises by using it: hit creatures with a sword and your sword fighting improves, hold a shield "
    "while you are attacked and your shielding improves.\n<br=4>"
    "Open the Skills window from the sidebar to see all your skills and how close each one is to its next "
    "step. The higher a skill, the longer it takes to rise again.",

    // 10: Reaching Level 8
    "<b>Level 8.<n> Fennholme has taught you all it can, and it is time to leave the island for the "
    "mainland of Quillmere. Before you go, you choose your vocation, the path your character follows from "
    "now on. There are four, and the choice cannot be undone.\n<br=4>"
    "<h>Warden:<n> fights in close combat with sword, club or axe and a shield, has the most hit points, "
    "carries the most and stands in front of the group. The easiest vocation to begin with. "
    "<h>Ranger:<n> fights from a distance with bows, crossbows and spears, is quick, knows a few useful "
    "spells and keeps a creature at bay.\n<br=4>"
    "<h>Invoker:<n> masters the magic of attack: fire, energy and death. Much mana but few hit points, so "
    "an invoker keeps out of the creatures' reach and fights with a wand or a rod. "
    "<h>Mender:<n> masters the magic of nature and healing, heals himself and others and commands earth "
    "and ice. A group with a mender lasts longer, and every group is glad to have one.\n<br=4>"
    "Speak to the captain at the harbour when you are ready: he asks for your vocation and takes you "
    "across. You cannot come back to the island afterwards, so sell what you will not need and say goodbye "
    "to your friends on Fennholme first. Whatever you choose, the mainland has work for you: each vocation "
    "has its own teachers, spells and equipment there, and its own quests for those who seek them.",

    // 11: Continent
    "<b>The Mainland.<n> Welcome to the mainland of Quillmere! From now on the whole world is open to you, and so is much of "
    "what the island kept back.\n<br=4>"
    "<h>Cities:<n> The mainland has several cities, each with its temple, its shops, its depot and its "
    "own people. Travel between them on foot or ask the captains in the harbours for a passage.\n<br=4>"
    "<h>Spells:<n> The teachers of your vocation sell spells in the cities. A spell is cast by saying its "
    "words; it costs mana, and many need a certain level. Runes hold a spell for later use: anyone of the "
    "right level can use them.\n<br=4>"
    "<h>Other players:<n> You will meet many more players here. Add your friends to the VIP list to see when "
    "they are online, and open the chat channels with the button above the console to talk to people "
    "far away.\n<br=4>"
    "<h>Danger:<n> The creatures of the mainland are stronger than those of Fennholme, and outside the towns "
    "other players may attack you. Stay close to the cities until you know your way, and never carry "
    "more than you can bear to lose.\n<br=4>"
    "<h>Houses:<n> In time you may rent a house of your own in one of the cities, to live in and to "
    "keep your things on show.",

    // 12: Depot
    "<b>Depots.<n> This is a depot, the place where you keep what you do not want to carry. Every city has one, and "
    "each city's depot is your own: nobody else can open your depot box.\n<br=4>"
    "Stand in front of a free depot box and use it to open it. Drag items into it to store them, and "
    "out of it to take them along again. What you put into the depot of one city stays there; it does not "
    "follow you to another city.\n<br=4>"
    "<h>How much fits:<n> A depot holds up to 1000 items for free players and up to 2000 items for premium "
    "players. Containers count as items, and so does everything inside them. Bags and boxes keep things in "
    "order.\n<br=4>"
    "<h>Mail:<n> You can send letters and parcels to other players. Write the name of the receiver and "
    "the city on the label, put it with the letter or parcel into a mailbox, and it arrives in the "
    "receiver's depot in that city. Letters you receive wait in your depot's inbox.\n<br=4>"
    "<h>Safety:<n> The depot is a safe place for what you cannot afford to lose. Nothing you leave in "
    "it can be stolen, and nothing in it is lost when you die.",

    // 13: Player Killing
    "<b>Fighting Players.<n> You have met a marked player. Outside the protected places, players can attack one another, and the "
    "world keeps track of who started it.\n<br=4>"
    "A player who attacks an unmarked player is marked with a skull for a while, and may be attacked "
    "back without a mark. Whoever kills too many unmarked players is punished and, in the end, "
    "banished.\n<br=4>"
    "Secure mode, the button beside your inventory, keeps you from attacking unmarked players by accident. "
    "Leave it on unless you know what you are doing. Skulls show in the Battle list too.",

    // 14: Level 20 and Security Information
    "<b>Level 20.<n> You have reached level 20. Premium players may now be promoted by the teachers of their vocation: a "
    "promotion makes you stronger and lets you learn more spells. Ask the teacher for a \"promotion\" "
    "once you have the money it costs.\n<br=4>"
    "<h>Keep your account safe:<n> Your character is worth a great deal of time. Follow these rules:\n"
    "<indent=15>1. Never tell anyone your password, not even a gamemaster: they never ask for it.\n"
    "2. Use a password that you use nowhere else.\n"
    "3. Type your password only into this program, never into a web page that a message links to.\n"
    "4. Do not run programs that others send you to \"help\" you play.\n"
    "5. Do not share your account, and do not play on computers you do not trust, such as those of "
    "internet cafes.\n"
    "6. Keep your e-mail address up to date, so that you can recover a lost account.<indent=0>\n<br=4>"
    "If you think someone knows your password, change it at once on the website. A gamemaster can "
    "help you only when you report the problem in time, so do not wait.",
};

} // namespace

// Returns a view of a string literal, so nothing is copied and the result stays valid for the
// whole run of the program. `hint_content` sets this text under the `hint_title` of the same
// number, so a text moved to another place in the table needs its title moved along with it.
std::string_view hint_text(uint8_t hint)
{
    // Numbers start at 1 and the array at 0: hint 1 reads `texts[0]` and hint 14 reads
    // `texts[13]`. Both 0 and 15 give an empty view instead of reading outside the array. The
    // lower bound is needed as much as the upper one, since 0 would otherwise become the index -1.
    // Because the upper bound is the table's own size, it follows when the table grows.
    return hint >= 1 && hint <= texts.size() ? texts[hint - 1] : std::string_view();
}

} // namespace qm::client
