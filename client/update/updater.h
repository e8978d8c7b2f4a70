#pragma once
// The self-updater of a portable install.
//
// At start-up the program tidies what an earlier update left behind and
// starts a check thread, which fetches the signed release list from the
// update site, checks the signature before anything of the list is used,
// compares the release's build stamp with its own (never going back), and
// sends an `UpdatePlan` of the files whose local copies differ. When the
// player accepts, a download thread fetches each planned file as a zstd
// patch against the local copy, or whole when there is no patch or the
// patch fails, checks size and BLAKE3 digest, and stores it beside the file
// with ".new" appended. The tick then installs the new files with
// `install_release` and starts the new program.
//
// Both threads speak to the game loop only through a channel of
// `UpdateMessage`s, each send followed by a call of the waker, which the
// event loop fills once it can be woken; messages sent before that wait in
// the channel for the first tick.
//
// What the site says is trusted only once the signature holds, and even
// then file names must be plain names (the whole release is refused
// otherwise), so that nothing outside the install folder is ever written.
// An install writes a journal beside the program first: an install that
// was cut short (a crash, a power cut) is rolled back from its ".old"
// copies at the next start, and the ".old" copies of a finished one are
// removed then.

#include "client/update/http_fetch.h"
#include "client/update/product_site.h"
#include "content/release.h"
#include "protocol/channel.h"
#include "types/error.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm::client {

// Where updates come from unless the configuration names another site.
inline constexpr std::string_view default_update_web_base = product_update_site;

// The sizes the site's two small files may have at most.
inline constexpr uint64_t release_list_limit = 65536;
inline constexpr uint64_t release_signature_limit = 1024;

// Progress messages come at most once per this many bytes.
inline constexpr uint64_t progress_step = 262144;

struct UpdaterConfig {
    std::string web_base;                  // HTTPS address of the update site, without a trailing slash.
    std::filesystem::path install_folder;  // The portable install's folder (the executable's).
    std::filesystem::path executable;      // The running executable.
    content::Ed25519PublicKey public_key;  // Signs the release list; public data.
    uint32_t build_stamp = 0;              // This program's build time in Unix seconds.
    HttpAgent agent;                       // How the threads fetch (tests give a CA file).
};

// The build stamp fixed when this program was built.
uint32_t own_build_stamp();

// The configuration for a portable install in `install_folder`: the
// running executable, the built-in public key and `web_base` (an https://
// address; a trailing slash is dropped). Fails when the executable can't
// be found or the address is not HTTPS.
[[nodiscard]] Result<UpdaterConfig> updater_config(
    const std::filesystem::path& install_folder, std::string_view web_base = default_update_web_base);

struct PlanFile {
    content::ReleaseFile file;                  // The release's entry.
    std::filesystem::path local_path;           // The file it replaces or adds.
    std::optional<content::ReleasePatch> patch; // Chosen patch against the local copy.

    // Bytes to fetch: the patch's size, else the whole compressed file's.
    uint64_t download_size() const;
};

struct UpdatePlan {
    std::string version;         // The release's name.
    std::vector<PlanFile> files; // In release-list order.

    uint64_t download_size() const;
};

namespace update_message {

struct Plan {
    UpdatePlan plan;
};
struct Progress {
    uint64_t bytes = 0; // Fetched so far over the whole download.
};
struct Finished {
    Status result; // The download's; installing is the tick's.
};

} // namespace update_message

using UpdateMessage = std::variant<update_message::Plan, update_message::Progress, update_message::Finished>;

// The event loop's wake-up action, set once from the main thread and
// called from the update threads. Once retired (the loop is gone) it is
// never called again.
class UpdateWaker {
public:
    // Only the first action counts.
    void set(std::function<void()> action);
    // After this returns the action is not running and never runs again.
    void retire();
    void wake();

private:
    std::mutex m_mutex;
    std::function<void()> m_action;
    bool m_retired = false;
};

// The updater's part of the application state.
struct UpdateState {
    UpdaterConfig config;
    protocol::Receiver<UpdateMessage> messages;
    protocol::Sender<UpdateMessage> sender;     // For the download thread.
    std::shared_ptr<UpdateWaker> waker;
    std::optional<UpdatePlan> plan;             // The latest plan received.
    bool offer_shown = false;
};

// The fetch operation both threads run: the body of an address, at most
// `limit` bytes, reporting bytes read so far.
using FetchOperation
    = std::function<Result<std::vector<uint8_t>>(const std::string& address, uint64_t limit, const FetchProgress&)>;

// `http_fetch` with the configuration's agent.
FetchOperation https_fetch(const UpdaterConfig&);

// The path with "." and the suffix appended to its last component.
std::filesystem::path add_extension(const std::filesystem::path&, std::string_view suffix);

// Finishes or rolls back what an earlier install left (see the top), then
// removes the running executable's ".old" and ".new" copies and every
// regular file of the install folder whose name begins with "quillmere"
// and ends with ".old" or ".new". Failures are ignored; what was done is
// printed to standard error.
void tidy_update_leftovers(const UpdaterConfig&);

// The plan of what to fetch, none when there is nothing newer, or an error.
[[nodiscard]] Result<std::optional<UpdatePlan>> fetch_release(const UpdaterConfig&, const FetchOperation&);

// Fetches and checks every file of the plan into its ".new" copy.
// `progress` gets the running byte count over all files.
[[nodiscard]] Status download_release(
    const UpdaterConfig&, const UpdatePlan&, const FetchOperation&, const FetchProgress& progress);

// Puts the ".new" copies in place, keeping each replaced file as ".old";
// when a step fails, what was already put in place is rolled back.
[[nodiscard]] Status install_release(const UpdaterConfig&, const UpdatePlan&);

// Starts the installed program with the arguments (without the program's
// name) in the install folder, without waiting for it.
[[nodiscard]] Status relaunch_program(const UpdaterConfig&, std::span<const std::string> arguments);

// Tidies, then starts the detached check thread; `fetch` replaces HTTPS
// (tests).
UpdateState spawn_update_check(const UpdaterConfig&, std::optional<FetchOperation> fetch = std::nullopt);

// Starts the detached download thread for the stored plan.
void spawn_update_download(const UpdateState&, const UpdatePlan&, std::optional<FetchOperation> fetch = std::nullopt);

// Called once by the event loop when it can be woken.
void set_update_waker(UpdateState&, std::function<void()> action);

// Sends the message, then wakes the loop; a message without a receiver is
// dropped.
void send_update_message(const protocol::Sender<UpdateMessage>&, UpdateWaker&, UpdateMessage);

// What the tick tells the player after an install: a failed relaunch after
// a good install is not a failed update.
enum class InstallOutcome {
    Relaunched,        // Installed, and the new program is starting: quit.
    InstalledNoLaunch, // Installed, but it could not be started: ask for a restart.
    Failed,            // Not installed (rolled back).
};

struct InstallReport {
    InstallOutcome outcome = InstallOutcome::Failed;
    std::optional<Error> error; // Why, unless relaunched.
};

// `install_release` and then `relaunch_program`.
InstallReport install_and_relaunch(const UpdaterConfig&, const UpdatePlan&, std::span<const std::string> arguments);

} // namespace qm::client
