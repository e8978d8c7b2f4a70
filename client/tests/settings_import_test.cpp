/*
 * Feeds short config texts to the parsers of two older formats and compares the outcome with whole
 * Settings or GraphicsSettings values. Korva.cfg goes through a tokenizer and a statement parser
 * that refuses a text completely at the first fault, while quillmere.cfg is read line by line and
 * a bad line costs only itself. The helpers mirror that split: tokens_of stops at the tokens,
 * parses tells whether a text was accepted, and imported gives the resulting settings. Later tests
 * go through real files in a temporary folder, ending with a run of the command line tool that
 * joins both formats. Expected values start from the defaults, so a stray change to another
 * compared field shows up too.
 */
#include "client/settings/settings_import.h"

#include "client/settings/settings_file.h"
#include "content/tests/support.h"

#include <gtest/gtest.h>

#include <string>

using namespace qm;
using namespace qm::client;
using content::testing::TempFolder;

namespace {

// The parse of a whole text, as the import takes it: all or nothing.
Settings imported(const std::string& text)
{
    Settings settings = default_settings();
    CfgTokenizer tokenizer { text, 0 };
    // The parser writes into the settings it is handed, so after a refusal that object may be half
    // filled. It is dropped and fresh defaults are returned instead.
    if (!parse_legacy_cfg(settings, tokenizer))
        return default_settings();
    return settings;
}

// Tells a refused text from an accepted one that changes nothing. Comparing imported() with the
// defaults cannot do that, since both cases give the same settings.
bool parses(const std::string& text)
{
    Settings settings = default_settings();
    CfgTokenizer tokenizer { text, 0 };
    return bool(parse_legacy_cfg(settings, tokenizer));
}

std::vector<CfgToken> tokens_of(std::string_view text)
{
    // The tokenizer object carries the reading position from one call of next_cfg_token to the
    // next, so a single one must serve the whole loop.
    CfgTokenizer tokenizer { text, 0 };
    std::vector<CfgToken> tokens;
    for (;;) {
        CfgToken token = next_cfg_token(tokenizer);
        // The End token is not stored, which is why a text of nothing but white space is expected
        // as an empty list.
        if (token.kind == CfgTokenKind::End)
            return tokens;
        tokens.push_back(std::move(token));
    }
}

// These four build expected tokens. The field a kind does not use is filled with empty text or 0.
CfgToken identifier(std::string text) { return { CfgTokenKind::Identifier, std::move(text), 0 }; }
CfgToken number(int32_t value) { return { CfgTokenKind::Number, "", value }; }
CfgToken string(std::string text) { return { CfgTokenKind::String, std::move(text), 0 }; }
CfgToken punctuation(char c) { return { CfgTokenKind::Punctuation, std::string(1, c), 0 }; }

} // namespace

TEST(LegacyCfgTokens, Forms)
{
    struct Case {
        std::string text;
        std::vector<CfgToken> tokens;
    };
    // Names are lowered, but string contents are not. A minus belongs to a number only when a
    // digit follows directly: "-12" is one token, "- 3" is two. Numbers wrap to 32 bits:
    // 4294967297 is 2^32 + 1 and gives 1, 2147483648 gives INT32_MIN. In a string an unknown
    // escape such as \q loses its backslash, a missing closing quote is accepted, and a lone
    // backslash at the very end is kept. A byte that starts no other form, such as 0xE9, becomes
    // punctuation.
    const Case cases[] = {
        { "Light_Effects2 = yes", { identifier("light_effects2"), punctuation('='), identifier("yes") } },
        { "  # a comment = 3\n\t_x", { identifier("_x") } },
        { "-12 - 3 -x", { number(-12), punctuation('-'), number(3), punctuation('-'), identifier("x") } },
        { "4294967297 2147483648", { number(1), number(INT32_MIN) } },
        { "9abc", { number(9), identifier("abc") } },
        { "\"a\\nb\\\"c\\\\d\\q\"", { string("a\nb\"c\\dq") } },
        { "\"runs to the end", { string("runs to the end") } },
        { "\"ends in a backslash\\", { string("ends in a backslash\\") } },
        { "(1,{)}\xE9", { punctuation('('), number(1), punctuation(','), punctuation('{'), punctuation(')'), punctuation('}'), punctuation('\xE9') } },
        { "\f\r\n", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(tokens_of(c.text), c.tokens) << c.text;
}

TEST(LegacyCfg, NamesInAnyCaseWithComments)
{
    // Mixed case works because the tokenizer has already lowered the names before the parser sees
    // them.
    const Settings settings = imported("# written by the older client\nEngine = 2\nTimeStamps = yes\n");
    Settings expected = default_settings();
    expected.engine = 2;
    expected.messages.time_stamps = true;
    EXPECT_EQ(settings, expected);
}

TEST(LegacyCfg, EveryStatement)
{
    // In a raw string \n stays a backslash and an n, so it is the config tokenizer that turns it
    // into a line break. The literal ends at the first closing parenthesis followed directly by a
    // quote, so no added statement may contain that pair.
    const std::string text = R"(
WindowedMode = (10, -20, 800, 600, yes)
FullscreenMode = (1024, 768, 32)
CreatureInfo = 0
ConfineFramerate = 1
ConsoleHeight = 150
AutomapZoom = 3
BuddySortMethods = (0, 2, 1)
LastMOTD = 42
AttackMode = 1
ChaseMode = 1
SecureMode = 2
TestServer = yes
WindowsMousePointer = no
LightEffects = no
TextualEffects = off
NoStretching = yes
BuddyHideOffline = yes
InfoMessages = yes
EventMessages = no
StatusMessages = yes
PrivateMessages = no
ClassicControl = yes
AutoChaseOff = no
ShowNewHints = no
LevelBar = no
MagLevelBar = no
Hotkey = (0, "exura vita\n")
Hotkey = (1, "two\nlines")
Buddy = (1234, 2, "my friend", yes)
Buddy = (99, 0, "", no)
ContentWindow = (4, 200)
OpenChannel = 5
OpenChannel = 5
OpenDialogs = 3
OpenDialogs = 3
OpenDialogs = 1
KnownHints = {1, 2 3,,}
White = {"Alice" "Bob"}
ServerPort = 7171
ServerAddress = "somewhere"
LoginMessages = yes
SkillBars = {1, yes "x" (}
)";
    const Settings settings = imported(text);
    Settings expected = default_settings();
    expected.window = { 10, -20, 800, 600, true };
    expected.fullscreen = { 1024, 768, 32 };
    expected.options.creature_info = 0;
    expected.confine_framerate = 1;
    expected.console_height = 150;
    expected.automap_zoom = 3;
    expected.options.vip_sort = { 0, 2, 1 };
    expected.last_motd = 42;
    expected.attack_mode = 1;
    expected.chase_mode = 1;
    // The text says 2 here. Of the values 0, 1 and 2, only 1 turns secure mode on.
    expected.secure_mode = false;
    expected.options.test_server = true;
    expected.options.windows_mouse_pointer = false;
    expected.options.light_effects = false;
    expected.options.textual_effects = false;
    expected.options.no_stretching = true;
    expected.options.vip_hide_offline = true;
    expected.messages = { .info = true, .event = false, .status = true, .time_stamps = false, .private_messages = false };
    expected.options.classic_control = true;
    expected.options.auto_chase_off = false;
    expected.options.show_new_hints = false;
    expected.options.level_bar = false;
    expected.options.magic_level_bar = false;
    // A line break at the end of a hotkey's text is removed and sets the send flag instead. One in
    // the middle, as in the next hotkey, becomes a space and leaves the flag off.
    expected.options.hotkeys[0] = { "exura vita", true };
    expected.options.hotkeys[1] = { "two lines", false };
    // The statement gives number, icon, name and flag in the order 1234, 2, "my friend", yes,
    // while the entry starts with the name. An empty name is accepted.
    expected.vip_entries = { { Latin1String { "my friend" }, 1234, 2, true }, { Latin1String {}, 99, 0, false } };
    expected.column_windows = { { 4, 200 } };
    // Repeated channels are both kept, whereas a repeated dialog is added once, at its first
    // place: 3, 3, 1 gives 3, 1.
    expected.open_channels = { 5, 5 };
    expected.open_dialogs = { 3, 1 };
    // Commas between list values are optional and may be doubled or trailing, so {1, 2 3,,} reads
    // as three numbers.
    expected.options.known_hints = { 1, 2, 3 };
    expected.options.white_list = { "Alice", "Bob" };
    // ServerPort, ServerAddress, LoginMessages and SkillBars have no line above, so they must be
    // accepted and leave no mark. SkillBars even takes mixed tokens and an unmatched parenthesis
    // up to its closing brace.
    EXPECT_EQ(settings, expected);
}

TEST(LegacyCfg, Hotkeys)
{
    {
        const Settings settings = imported("hotkey = (3, \"utani hur\\n\")");
        EXPECT_EQ(settings.options.hotkeys[3], (Hotkey { "utani hur", true }));
    }
    {
        // The send flag is never cleared by a later statement.
        const Settings settings = imported("hotkey = (3, \"a\\n\")\nhotkey = (3, \"b\")");
        EXPECT_EQ(settings.options.hotkeys[3], (Hotkey { "b", true }));
    }
    {
        // Slot 35 is the last one accepted. A text that is only a line break leaves an empty
        // hotkey with its send flag set.
        const Settings settings = imported("hotkey = (35, \"\\n\")");
        EXPECT_EQ(settings.options.hotkeys[35], (Hotkey { "", true }));
    }
    {
        // Cut to 255 bytes first: the line break past the cut does not count.
        const Settings settings = imported("hotkey = (0, \"" + std::string(255, 'x') + "\\n\")");
        EXPECT_EQ(settings.options.hotkeys[0], (Hotkey { std::string(255, 'x'), false }));
        // With 254 letters the line break is byte 255 and survives the cut, so it is taken off and
        // sets the flag.
        const Settings shorter = imported("hotkey = (0, \"" + std::string(254, 'x') + "\\n\")");
        EXPECT_EQ(shorter.options.hotkeys[0], (Hotkey { std::string(254, 'x'), true }));
    }
    // The valid engine line comes first on purpose: if the bad slot were merely skipped, engine
    // would be 4 and the comparison would fail.
    EXPECT_EQ(imported("engine = 4\nhotkey = (36, \"x\")"), default_settings());
    EXPECT_EQ(imported("engine = 4\nhotkey = (-1, \"x\")"), default_settings());
}

TEST(LegacyCfg, ListedNamesMergeIgnoringCase)
{
    const Settings settings = imported("ignore = {\"spammer\" \"SPAMMER\"}\nignore = {\"Other\", \"Sp\xC4mmer\"}");
    // A second statement adds to the list rather than replacing it. A name that differs only in
    // case keeps its place but takes the latest spelling, so "spammer" becomes "SPAMMER". The
    // Latin-1 byte C4 is stored as the UTF-8 pair C3 84.
    EXPECT_EQ(settings.options.ignore_list, (std::vector<std::string> { "SPAMMER", "Other", "Sp\xC3\x84mmer" }));
    EXPECT_EQ(imported("white = {\"a\" 5}"), default_settings());
}

TEST(LegacyCfg, SecureMode)
{
    EXPECT_FALSE(imported("securemode = 2").secure_mode);
    // The 0 comes first so that the true can only come from the later 1, whatever the default is.
    EXPECT_TRUE(imported("securemode = 0\nsecuremode = 1").secure_mode);
    EXPECT_FALSE(imported("securemode = 0").secure_mode);
}

TEST(LegacyCfg, AnyFaultRefusesTheWholeFile)
{
    // Where a good engine line precedes the fault, a partial import would show as engine 2. The
    // others cover a wrong value type, too few values, a list or parenthesis left open, and a text
    // that ends before the value or the equals sign.
    const char* faults[] = {
        "engine = 2\nfrobnicate = 1",
        "engine = 2\nengine 3",
        "engine = 2\n5 = 3",
        "engine = yes",
        "testserver = 1",
        "windowedmode = (1, 2, 3, 4)",
        "windowedmode = (1, 2, 3, 4, yes",
        "buddy = (1, 2, 3, yes)",
        "knownhints = {1, \"2\"}",
        "knownhints = {1, 2",
        "skillbars = {1, 2",
        "serveraddress = 5",
        "engine =",
        "engine",
    };
    for (const char* text : faults) {
        EXPECT_FALSE(parses(text)) << text;
        EXPECT_EQ(imported(text), default_settings()) << text;
    }
    // A text without statements is accepted, so an empty older file is not a fault.
    EXPECT_TRUE(parses(""));
    EXPECT_TRUE(parses("# only a comment"));
}

TEST(LegacyCfg, ImportFromFiles)
{
    TempFolder folder;
    // config.kdl is not created here. Its path tells the import which folder to search for
    // Korva.cfg.
    const auto settings_path = folder / "config.kdl";

    // No older file at all: the settings file's defaults.
    EXPECT_EQ(import_older_settings(settings_path).settings, settings_file_defaults());

    content::testing::write_file(folder / "Korva.cfg", "Engine = 7\n");
    EXPECT_EQ(import_older_settings(settings_path).settings.engine, 7);

    // A broken one: the plain defaults, nothing of what it set before the fault.
    content::testing::write_file(folder / "Korva.cfg", "Engine = 7\nbroken\n");
    // These are not the defaults expected above for a missing file: settings_file_defaults()
    // differs in its messages and in classic controls. A broken older file must therefore not be
    // treated as an absent one.
    EXPECT_EQ(import_older_settings(settings_path).settings, default_settings());
    EXPECT_EQ(import_legacy_cfg(folder / "Korva.cfg"), default_settings());

    // One that is there but cannot be read.
    std::filesystem::remove(folder / "Korva.cfg");
    // A directory under that name exists but cannot be read as a file. The file has to be removed
    // first, because the directory cannot be created while the name is taken.
    std::filesystem::create_directory(folder / "Korva.cfg");
    EXPECT_EQ(import_older_settings(settings_path).settings, default_settings());
}

TEST(GraphicsCfg, Lines)
{
    struct Case {
        const char* text;
        GraphicsSettings expected;
    };
    // Starts from the default graphics and applies one change, so each case states only what its
    // text should alter.
    const auto with = [](auto change) {
        GraphicsSettings graphics;
        change(graphics);
        return graphics;
    };
    // A cap other than 0 is clamped to 10 to 240, so 5 gives 10 and 1000 gives 240. 4294967296 is
    // 2^32, which cut to 32 bits would turn into 0, no cap; it is refused and the default stays.
    // Keys and values are case sensitive. A valid later line wins, so auto undoes a scale of 2 and
    // gpu undoes cpu, but an invalid one such as PresentMode=fast leaves the earlier value
    // standing.
    const Case cases[] = {
        { "FrameCap=5", with([](auto& g) { g.frame_cap = 10; }) },
        { "FrameCap = 1000\r\n", with([](auto& g) { g.frame_cap = 240; }) },
        { "FrameCap=0", with([](auto& g) { g.frame_cap = 0; }) },
        { "FrameCap=+75", with([](auto& g) { g.frame_cap = 75; }) },
        { "FrameCap=-5", GraphicsSettings {} },
        { "FrameCap=4294967296", GraphicsSettings {} },
        { "FrameCap=12x", GraphicsSettings {} },
        { "InterfaceScale=9", GraphicsSettings {} },
        { "InterfaceScale=2.5", with([](auto& g) { g.scale = 2.5; }) },
        { "InterfaceScale=2\nInterfaceScale=auto", GraphicsSettings {} },
        { "Renderer=CPU", GraphicsSettings {} },
        { "Renderer=cpu", with([](auto& g) { g.renderer = RendererChoice::Cpu; }) },
        { "Renderer=integrated", with([](auto& g) { g.renderer = RendererChoice::Integrated; }) },
        { "Renderer=cpu\nRenderer=gpu", GraphicsSettings {} },
        { "renderer=cpu", GraphicsSettings {} },
        { "PresentMode=mailbox", with([](auto& g) { g.present_mode = PresentMode::Mailbox; }) },
        { "PresentMode=unlimited\nPresentMode=fast", with([](auto& g) { g.present_mode = PresentMode::Unlimited; }) },
        { "ScaleFilter=nearest", with([](auto& g) { g.filter = ScaleFilter::Nearest; }) },
        { "  ShowFramerate =  yes  \nConnectionInfo=yes", with([](auto& g) { g.framerate = g.connection_info = true; }) },
        { "ShowFramerate=yes\nShowFramerate=maybe", with([](auto& g) { g.framerate = true; }) },
        { "no equals sign\n=\nKey=a=b", GraphicsSettings {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_graphics_cfg(c.text), c.expected) << c.text;
}

TEST(GraphicsCfg, UnreadableFileGivesTheDefaults)
{
    TempFolder folder;
    // The file does not exist yet, which gives the defaults and no error.
    EXPECT_EQ(read_graphics_cfg(folder / "quillmere.cfg"), GraphicsSettings {});
    // The byte FF cannot occur in UTF-8. It spoils the whole file, including the good Renderer
    // line before it, unlike a merely unknown line.
    content::testing::write_file(folder / "quillmere.cfg", "Renderer=cpu\n\xFF\n");
    EXPECT_EQ(read_graphics_cfg(folder / "quillmere.cfg"), GraphicsSettings {});
    // The same text without that byte, to show that the byte alone caused the defaults above.
    content::testing::write_file(folder / "quillmere.cfg", "Renderer=cpu\n");
    EXPECT_EQ(read_graphics_cfg(folder / "quillmere.cfg").renderer, RendererChoice::Cpu);
}

TEST(GraphicsCfg, QmtoolImportPrintsTheSettingsFile)
{
    TempFolder folder;
    content::testing::write_file(folder / "Korva.cfg", "ClassicControl = yes\nHotkey = (2, \"hi\\n\")\n");
    content::testing::write_file(folder / "quillmere.cfg", "InterfaceScale=3\n");
    const auto printed = content::testing::run_command(std::string(QM_QMTOOL) + " settings --import " + content::testing::quoted(folder.path()));
    EXPECT_EQ(printed.exit_code, 0);
    // Korva.cfg is present, so the base is default_settings() and not settings_file_defaults().
    Settings expected = default_settings();
    expected.options.classic_control = true;
    expected.options.hotkeys[2] = { "hi", true };
    GraphicsSettings graphics;
    graphics.scale = 3;
    // The output is compared as a whole with what write_settings gives, so an extra line printed
    // by the tool fails the test.
    EXPECT_EQ(printed.output, write_settings(expected, graphics));
}
