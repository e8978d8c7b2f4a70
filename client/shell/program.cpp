#include "client/shell/program.h"

#include "client/shell/crash_log.h"
#include "client/shell/desktop_entry.h"
#include "client/shell/event_loop.h"
#include "client/shell/startup.h"
#include "client/shell/window.h"
#include "client/update/updater.h"
#include "content/format/manifest.h"
#include "content/store.h"
#include "protocol/frames.h"
#include "protocol/tls.h"
#include "render/assets.h"
#include "types/files.h"
#include "types/version.h"

#include <csignal>
#include <cstdio>
#include <future>
#include <memory>
#include <span>
#include <string>

namespace qm::client {
namespace {

namespace fs = std::filesystem;

Error content_failure(const content::ContentError& error)
{
    return Error { content::describe_content_error(error), {} };
}

// Writes the error file beside a portable executable; a failure to write
// it is of no use to report.
void write_error_file(const PortableInstall& portable, const std::string& text)
{
    const std::string line = text + '\n';
    (void)write_file_replacing(portable.folder / "quillmere-error.txt",
        std::span(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
}

// The trust the connections take: a key file is refused, a CA file the
// player named is read now, so that its faults stop the start; the
// built-in one is ours, and is made when the first connection needs it
// rather than before the window.
Result<std::shared_ptr<SharedTlsConfig>> trust_of(TrustChoice& trust)
{
    if (std::holds_alternative<trust::KeyFile>(trust))
        return fail(std::string(key_refusal));
    if (auto* builtin = std::get_if<trust::BuiltIn>(&trust)) {
        return deferred_tls_config([pem = std::move(builtin->pem)] {
            return with_context(protocol::tls_config_from_pem(std::string_view(pem)), "the built-in CA");
        });
    }
    const fs::path& path = std::get<trust::CaFile>(trust).path;
    TRY_ASSIGN(protocol::TlsConfig from_file,
        with_context(protocol::tls_config_from_file(path), fmt::format("the CA in {}", path.string())));
    return ready_tls_config(std::move(from_file));
}

// What the event loop starts from.
struct Running {
    StartState state;
    GameScreen screen;
};

// The start's steps once the content is loaded: its manifest and wire
// dictionary, the game screen with the settings, the network and the
// update check.
Result<Running> prepare_running(StartupChoices choices, render::Assets loaded_assets, std::shared_ptr<SharedTlsConfig> tls,
    const std::optional<PortableInstall>& portable)
{
    auto assets = std::make_shared<const render::Assets>(std::move(loaded_assets));
    const std::shared_ptr<const content::Content> content = assets->content;
    auto manifest_text = content::read_content_text(*content, "manifest.kdl");
    if (!manifest_text)
        return std::unexpected(content_failure(manifest_text.error()));
    auto manifest = content::parse_manifest(*manifest_text);
    if (!manifest)
        return std::unexpected(content_failure(manifest.error()));
    protocol::SharedDictionary dictionary;
    if (auto bytes = content::read_content_file(*content, "wire.dict"))
        dictionary = protocol::new_dictionary(std::vector<std::uint8_t>(bytes->bytes().begin(), bytes->bytes().end()));
    const content::ContentIdentity identity = content::manifest_identity(*manifest);

    Running running;
    StartState& state = running.state;
    state.assets = assets;
    state.choices = std::move(choices);
    TRY_ASSIGN(running.screen, prepare_screen(state));

    ConnectionSettings connection;
    connection.host = state.choices.server.host;
    connection.port = state.choices.server.port;
    connection.tls = std::move(tls);
    std::copy(identity.begin(), identity.end(), connection.identity.begin());
    connection.dictionary = std::move(dictionary);
    state.network = std::make_unique<Network>(new_network(std::move(connection)));
    state.effects_log = state.choices.effects_log;
    if (state.choices.update_check && portable) {
        if (auto config = updater_config(portable->folder)) {
            tidy_update_leftovers(*config);
            state.update = spawn_update_check(*config);
        }
    }
    state.started = Clock::now();
    return running;
}

} // namespace

Status start(std::vector<std::string> command_line, const std::optional<PortableInstall>& portable)
{
    switch (early_action(command_line)) {
    case EarlyAction::InstallDesktop:
        return install_desktop_entry(command_line);
    case EarlyAction::Usage:
        return fail(std::string(usage_text));
    case EarlyAction::Version:
        std::printf("quillmere %.*s\n", int(program_version().size()), program_version().data());
        return {};
    case EarlyAction::None:
        break;
    }

    const Environment environment = read_environment();
    TRY_ASSIGN(StartupChoices choices, choose_startup(std::move(command_line), portable, environment));
    set_crash_log(choices.crash_log);

    // Where the input method will read its compose cache, the content's
    // pictures are read and decoded on a thread of their own while this one
    // checks the rest and starts the window system, each about a tenth of
    // the way to the first picture. Where it will parse the compose table
    // instead (a first start, or any as root), a second thread costs that
    // parse more than the overlap saves: once a process has two threads,
    // every character libX11 reads and every allocation takes a lock. The
    // content is then loaded here first, as it always was. The loading
    // reads files only, never the environment, which the window's start
    // sets.
    const std::optional<fs::path> compose_cache = compose_cache_folder(environment);
    const bool overlap = compose_cache && holds_compose_cache(*compose_cache);
    std::future<Result<render::Assets>> loading = std::async(overlap ? std::launch::async : std::launch::deferred,
        [folder = choices.content] { return render::load_assets(folder); });
    if (!overlap)
        loading.wait(); // Loads it here and now.
    auto tls = trust_of(choices.trust);
    const bool options_pass = parse_graphics_options({}, choices.arguments).has_value();
    // A fault is told in the order the steps always came: the content's
    // first, then the trust's, the manifest's and the options'. Only a
    // start with none of the trust's or the options' faults starts the
    // window system, and one that fails after that takes back the cache
    // folder it made for it.
    std::optional<MadeCacheFolder> made_cache;
    Result<std::unique_ptr<VideoSession>> session = fail("the window system was not started");
    if (tls && options_pass) {
        made_cache = prepare_window_environment(compose_cache);
        session = VideoSession::start();
    }
    Result<Running> running = [&]() -> Result<Running> {
        TRY_ASSIGN(render::Assets loaded_assets, loading.get());
        if (!tls)
            return std::unexpected(std::move(tls.error()));
        return prepare_running(std::move(choices), std::move(loaded_assets), std::move(*tls), portable);
    }();
    if (!running) {
        if (made_cache)
            remove_made_cache_folder(*made_cache);
        return std::unexpected(std::move(running.error()));
    }
    // A window system that did not start is told last, as it always was,
    // and the cache folder stays: everything else passed.
    TRY_ASSIGN(std::unique_ptr<VideoSession> started, std::move(session));
    return run_event_loop(std::move(running->state), std::move(running->screen), std::move(started));
}

int run_program(int argc, char** argv)
{
    // A peer that closes its socket must give a write error, not end the
    // program; this holds for every thread from here on.
    std::signal(SIGPIPE, SIG_IGN);
    // Connections and the updater run on detached threads that may still
    // hold TLS state as the program ends; OpenSSL is not torn down under
    // them.
    protocol::keep_tls_library_until_exit();

    const std::optional<PortableInstall> portable = detect_portable_install();
    std::vector<std::string> command_line;
    for (int i = 1; i < argc; ++i)
        command_line.emplace_back(argv[i]);
    const Status result = start(std::move(command_line), portable);
    if (result)
        return 0;
    const std::string text = error_long_form(result.error());
    if (portable)
        write_error_file(*portable, text);
    std::fprintf(stderr, "Error: %s\n", text.c_str());
    return 1;
}

} // namespace qm::client
