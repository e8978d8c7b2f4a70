/*
 * Brings the program's own files up to date from a signed release list, in steps that can be
 * undone. A check thread compares the list with the files on disk and sends a plan; a second
 * thread fetches each planned file to a ".new" copy beside its target. Installing then renames the
 * present file to ".old" and the new copy into its place, under a journal that lets the next start
 * undo a run that was cut short. So the order is tidy, check, download, install, relaunch. The
 * threads share only a message channel and the waker with their starter.
 */
#include "client/update/updater.h"

#include "content/files.h"
#include "content/format/kdl.h"
#include "content/hex.h"
#include "types/utf8.h"

#include <fmt/format.h>

#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <system_error>
#include <thread>

// POSIX leaves this declaration to the program. relaunch_program hands it on, so the new process
// gets this one's environment.
extern char** environ;

#ifndef QM_BUILD_STAMP
// A build given no stamp counts as 0, so a release with any positive build value is newer to it.
#define QM_BUILD_STAMP 0
#endif

namespace qm::client {

namespace fs = std::filesystem;

namespace {

// Beside the program while an install runs and until the next start.
constexpr std::string_view journal_name = "quillmere-update.journal";
// In bytes. A longer journal counts as unreadable, which keeps the old copies.
constexpr uint64_t journal_limit = 65536;

// Longer names than this no file system here can hold.
constexpr size_t file_name_limit = 255;

using Bytes = std::vector<uint8_t>;

// A view without a copy: the text must outlive the span.
std::span<const uint8_t> bytes_of(std::string_view text)
{
    return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string_view text_of(const Bytes& bytes)
{
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void print_line(const std::string& line)
{
    // The line is not used as a format string, so a percent sign in an address or an error prints
    // as it is. Callers end the line themselves.
    std::fputs(line.c_str(), stderr);
}

bool is_update_file_name(std::string_view name)
{
    return content::is_plain_file_name(name) && name.size() <= file_name_limit;
}

// The hash in the address is that of the unpacked file, the same one the result is checked
// against, not that of the compressed download.
std::string whole_file_address(const UpdaterConfig& config, const content::ReleaseFile& file)
{
    return fmt::format("{}/update/files/{}.zst", config.web_base, content::hex_text(file.blake3));
}

// Named by both ends, the hash of the file it starts from and of the one it makes, so a patch fits
// exactly one local content.
std::string patch_address(const UpdaterConfig& config, const content::ReleaseFile& file, const content::ReleasePatch& patch)
{
    return fmt::format("{}/update/patches/{}-{}.zst", config.web_base, content::hex_text(patch.from),
        content::hex_text(file.blake3));
}

// Linux takes at most 15 characters here and refuses a longer name, leaving the old one; the
// result is not looked at.
void name_this_thread(const char* name)
{
    ::pthread_setname_np(::pthread_self(), name);
}

// [section] The install journal.
//
// "installing" or "installed" on the first line, then one line per planned
// file: "replace NAME" when the file existed before (its old copy is
// NAME.old), "add NAME" when the install made it.

struct JournalEntry {
    bool existed = false; // The install moved an older file aside.
    std::string name;     // A plain file name in the install folder.
};

struct Journal {
    bool finished = false; // "installed": every file is in place.
    std::vector<JournalEntry> entries;
};

// An unfinished install that replaces a.pak and makes b.pak gives the three lines "installing",
// "replace a.pak" and "add b.pak". parse_journal must keep reading what this writes.
std::string format_journal(const Journal& journal)
{
    std::string text = journal.finished ? "installed\n" : "installing\n";
    for (const JournalEntry& entry : journal.entries)
        text += fmt::format("{} {}\n", entry.existed ? "replace" : "add", entry.name);
    return text;
}

[[nodiscard]] Result<Journal> parse_journal(std::string_view text)
{
    Journal journal;
    bool first = true;
    while (!text.empty()) {
        // Each line must end in a newline, the last one too, so a text cut off within a line is
        // refused rather than read as a shorter name.
        const size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return fail("a line without its end");
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (first) {
            if (line != "installing" && line != "installed")
                return fail("it begins with {:?}", line);
            journal.finished = line == "installed";
            first = false;
            continue;
        }
        // Only the first space divides the line, so names may hold spaces: "add my file" gives the
        // word "add" and the name "my file". The name is checked because settle_journal renames
        // and removes what these lines name.
        const size_t space = line.find(' ');
        const std::string_view word = line.substr(0, space);
        const std::string_view name = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        if ((word != "replace" && word != "add") || !is_update_file_name(name))
            return fail("the line {:?}", line);
        journal.entries.push_back({ word == "replace", std::string(name) });
    }
    if (first)
        return fail("it is empty");
    return journal;
}

[[nodiscard]] Status write_journal(const fs::path& path, const Journal& journal)
{
    // The formatted text is a temporary that lives until this whole expression ends, so the span
    // over it holds through the write.
    return with_context(content::write_file_replacing(path, bytes_of(format_journal(journal))), "writing " + path.string());
}

// For removals whose failure must not stop the caller. A file that is not there is no error
// either, so callers need not look first.
void remove_quietly(const fs::path& path)
{
    std::error_code ignored;
    fs::remove(path, ignored);
}

// Looks at the name itself and does not follow links: a link to nothing still counts as there,
// since a rename would move it. A path that can't be examined counts as absent.
bool exists_quietly(const fs::path& path)
{
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

// Rolls an install that was cut short back, or drops the old copies of one
// that finished; either way the journal goes. Gives false when a journal
// is there but can't be read: then nothing of the folder may be removed.
bool settle_journal(const UpdaterConfig& config)
{
    const fs::path journal_path = config.install_folder / journal_name;
    if (!exists_quietly(journal_path))
        return true;
    const auto bytes = content::read_file_bytes(journal_path);
    if (!bytes) {
        print_line(fmt::format("reading {}: {}\n", journal_path.string(), bytes.error().text()));
        return false;
    }
    const auto journal = bytes->size() <= journal_limit ? parse_journal(text_of(*bytes)) : Result<Journal>(fail("too long"));
    if (!journal) {
        print_line(fmt::format("reading {}: {}; the update's old copies are kept\n", journal_path.string(),
            journal.error().text()));
        return false;
    }
    if (!journal->finished) {
        // Latest first. An entry that existed and has an old copy gets it renamed back over
        // whatever is there now. One that existed but has no old copy was never moved, so its file
        // is still the old one and is left alone. An added file is removed, whether or not the
        // install got as far as making it.
        for (auto entry = journal->entries.rbegin(); entry != journal->entries.rend(); ++entry) {
            const fs::path path = config.install_folder / entry->name;
            const fs::path old_copy = add_extension(path, "old");
            if (entry->existed && exists_quietly(old_copy)) {
                std::error_code error;
                fs::rename(old_copy, path, error);
                if (error) {
                    print_line(fmt::format("putting {} back: {}\n", path.string(), error.message()));
                    // The journal stays, so the next start tries again. Entries already put back
                    // have no old copy any more and are passed over then.
                    return false;
                }
            } else if (!entry->existed) {
                remove_quietly(path);
            }
        }
        print_line("rolled back an update that was cut short\n");
    } else {
        for (const JournalEntry& entry : journal->entries)
            remove_quietly(add_extension(config.install_folder / entry.name, "old"));
    }
    // Fetched copies are useless after either outcome: a finished install has moved them away, and
    // after a roll-back they would have to be fetched again.
    for (const JournalEntry& entry : journal->entries)
        remove_quietly(add_extension(config.install_folder / entry.name, "new"));
    // Last, so that a stop anywhere above leaves the journal and the next start can repeat the
    // work.
    remove_quietly(journal_path);
    return true;
}

[[nodiscard]] Status check_new_copy(const PlanFile& file)
{
    const fs::path new_copy = add_extension(file.local_path, "new");
    std::error_code error;
    // The link itself is looked at, so a symbolic link in the new copy's place is refused even if
    // it leads to a regular file.
    if (!fs::is_regular_file(fs::symlink_status(new_copy, error)))
        return fail("{} wasn't fetched", new_copy.string());
    TRY_ASSIGN(const Bytes bytes, with_context(content::read_file_bytes(new_copy), "reading " + new_copy.string()));
    if (bytes.size() != file.file.size || content::blake3(bytes) != file.file.blake3)
        return fail("{} isn't as listed", new_copy.string());
    return {};
}

// Undoes the files already put in place, the latest first.
void roll_back(const std::vector<const PlanFile*>& placed)
{
    // The old copy tells the two cases apart: with one the file was replaced, without one it was
    // added and is removed. This holds only because install_release clears earlier old copies
    // before it starts.
    for (auto file = placed.rbegin(); file != placed.rend(); ++file) {
        const fs::path old_copy = add_extension((*file)->local_path, "old");
        std::error_code ignored;
        if (exists_quietly(old_copy))
            fs::rename(old_copy, (*file)->local_path, ignored);
        else
            fs::remove((*file)->local_path, ignored);
    }
}

// Two renames, with a moment between them when the target name is missing; the journal covers a
// stop there. If the second fails, this puts the old file back itself, since the caller's
// roll-back covers only files whose step succeeded.
[[nodiscard]] Status put_in_place(const PlanFile& file, bool existed)
{
    const fs::path new_copy = add_extension(file.local_path, "new");
    const fs::path old_copy = add_extension(file.local_path, "old");
    if (existed) {
        std::error_code error;
        // Renaming works for the running program too: the process keeps its file under the new
        // name, whereas Linux refuses to open a running program for writing.
        fs::rename(file.local_path, old_copy, error);
        if (error)
            return fail("moving {} aside: {}", file.local_path.string(), error.message());
    }
    std::error_code error;
    fs::rename(new_copy, file.local_path, error);
    if (error) {
        if (existed) {
            std::error_code ignored;
            fs::rename(old_copy, file.local_path, ignored);
        }
        return fail("putting {} in place: {}", file.local_path.string(), error.message());
    }
    return {};
}

// Needs file.patch to be set. The local file is read again, not kept from the check. Any failure
// here only makes download_release fetch the file whole.
[[nodiscard]] Result<Bytes> fetch_by_patch(
    const UpdaterConfig& config, const PlanFile& file, const FetchOperation& fetch, const FetchProgress& progress)
{
    const content::ReleasePatch& patch = *file.patch;
    TRY_ASSIGN(const Bytes compressed, fetch(patch_address(config, file.file, patch), patch.size, progress));
    TRY_ASSIGN(const Bytes local, with_context(content::read_file_bytes(file.local_path), "reading " + file.local_path.string()));
    TRY_ASSIGN(Bytes made, content::apply_patch(std::span<const uint8_t>(local), compressed, file.file.size));
    // download_release checks the hash again, but a mismatch there ends the download. Found here,
    // it still leaves the whole file to fall back on.
    if (content::blake3(made) != file.file.blake3)
        return fail("it made another file");
    return made;
}

} // namespace

uint32_t own_build_stamp()
{
    return uint32_t(QM_BUILD_STAMP);
}

Result<UpdaterConfig> updater_config(const fs::path& install_folder, std::string_view web_base)
{
    while (web_base.ends_with('/'))
        web_base.remove_suffix(1);
    if (!web_base.starts_with("https://") || web_base.size() == 8)
        return fail("the update site {:?} isn't an https:// address", web_base);
    std::error_code error;
    // The link names the file that is really running, even if it was started through a symbolic
    // link. It must be read before an install: once the program is moved aside, Linux gives its
    // ".old" name here.
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return with_context(Result<UpdaterConfig>(fail(error.message())), "finding this program");
    const auto key = content::bytes_from_hex(content::release_public_key_hex);
    // The copy below writes as many bytes as the key has, so the length must be settled first.
    if (!key || key->size() != 32)
        return fail("the built-in release key isn't 32 bytes");
    UpdaterConfig config;
    config.web_base = std::string(web_base);
    config.install_folder = install_folder;
    config.executable = executable;
    std::copy(key->begin(), key->end(), config.public_key.begin());
    config.build_stamp = own_build_stamp();
    return config;
}

// What the plan expects to fetch: the patch if one fits, else the compressed whole file. With one
// patch of 40 bytes and one whole file of 100, the plan's total is 140.
uint64_t PlanFile::download_size() const
{
    return patch ? patch->size : file.zstd;
}

uint64_t UpdatePlan::download_size() const
{
    uint64_t total = 0;
    for (const PlanFile& file : files)
        total += file.download_size();
    return total;
}

void UpdateWaker::set(std::function<void()> action)
{
    // The first action stays; a second is dropped, and so is one that comes after retire.
    const std::lock_guard lock(m_mutex);
    if (!m_action && !m_retired)
        m_action = std::move(action);
}

void UpdateWaker::retire()
{
    // The same lock is held while the action runs, so this waits for a running one, and once it
    // returns no action runs again. What the action refers to may go after that.
    const std::lock_guard lock(m_mutex);
    m_retired = true;
    m_action = nullptr;
}

void UpdateWaker::wake()
{
    // The action runs under the lock, so one that blocks holds up set and retire as well.
    const std::lock_guard lock(m_mutex);
    if (m_action)
        m_action();
}

FetchOperation https_fetch(const UpdaterConfig& config)
{
    // The agent is copied, so the operation can run on a detached thread after the config is gone.
    return [agent = config.agent](const std::string& address, uint64_t limit, const FetchProgress& progress) {
        return http_fetch(agent, address, limit, progress);
    };
}

// Appends and does not replace: "data.pak" becomes "data.pak.old". With the old ending replaced,
// "data.pak" and "data.txt" would share one old copy.
fs::path add_extension(const fs::path& path, std::string_view suffix)
{
    fs::path result = path;
    result += ".";
    result += std::string(suffix);
    return result;
}

// Must run before a download starts, as it also removes the ".new" copies. If the journal can't be
// settled nothing is touched, because the old copies may be the only good ones.
void tidy_update_leftovers(const UpdaterConfig& config)
{
    if (!settle_journal(config))
        return;
    // Done by path, because the program may have another name than the loop below looks for.
    remove_quietly(add_extension(config.executable, "old"));
    remove_quietly(add_extension(config.executable, "new"));
    std::error_code error;
    for (fs::directory_iterator entry(config.install_folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // Both parts must match, so "quillmere.old" goes while a user's own "notes.old" stays.
        if (!name.starts_with("quillmere") || !(name.ends_with(".old") || name.ends_with(".new")))
            continue;
        std::error_code ignored;
        const fs::file_status status = entry->symlink_status(ignored);
        if (fs::is_regular_file(status) || fs::is_symlink(status))
            remove_quietly(entry->path());
    }
}

// Gives a plan, or nothing when the release is no newer or every file already matches; an error
// means the release could not be fetched or was refused.
Result<std::optional<UpdatePlan>> fetch_release(const UpdaterConfig& config, const FetchOperation& fetch)
{
    TRY_ASSIGN(const Bytes list, fetch(config.web_base + "/update/release.kdl", release_list_limit, {}));
    TRY_ASSIGN(const Bytes signature, fetch(config.web_base + "/update/release.sig", release_signature_limit, {}));
    if (!is_valid_utf8(text_of(signature)))
        return with_context(Result<std::optional<UpdatePlan>>(fail("not UTF-8 text")), "the release's signature");
    // The signature is checked over the list's raw bytes before they are parsed, so nothing in an
    // unsigned list is acted on.
    if (!content::verify_release_signature(config.public_key, list, text_of(signature)))
        return fail("the release's signature doesn't hold");
    if (!is_valid_utf8(text_of(list)))
        return with_context(Result<std::optional<UpdatePlan>>(fail("not UTF-8 text")), "the release's list");
    const auto release = content::parse_release(content::Source { "release.kdl", std::string(text_of(list)) });
    if (!release)
        return fail(content::describe_content_error(release.error()));
    // The whole release is refused for one bad name, before anything of it
    // is compared or fetched.
    for (const content::ReleaseFile& file : release->files)
        if (!is_update_file_name(file.name))
            return fail("the release names {:?}, which isn't a plain file name", file.name);
    // An equal stamp is not newer, so a release does not offer itself to its own build.
    if (release->built <= int64_t(config.build_stamp))
        return std::optional<UpdatePlan>();

    UpdatePlan plan;
    plan.version = release->version;
    std::set<fs::path> paths;
    for (const content::ReleaseFile& file : release->files) {
        fs::path local_path;
        if (!file.system)
            local_path = config.install_folder / file.name;
        else if (*file.system == "linux")
            local_path = config.executable;
        else
            continue;
        // Two entries for one file would make the second install lose the
        // first one's old copy.
        if (!paths.insert(local_path.lexically_normal()).second)
            return fail("the release puts two files at {}", local_path.string());
        PlanFile planned { file, local_path, std::nullopt };
        // A local file that can't be read, missing ones included, is planned as a whole download.
        // A readable one is skipped if its hash matches, and otherwise gets the patch that starts
        // from its hash, if the release has one.
        if (const auto local = content::read_file_bytes(local_path)) {
            const content::Blake3Digest digest = content::blake3(*local);
            if (digest == file.blake3)
                continue;
            const auto patch = std::find_if(
                file.patches.begin(), file.patches.end(), [&](const content::ReleasePatch& p) { return p.from == digest; });
            if (patch != file.patches.end())
                planned.patch = *patch;
        }
        plan.files.push_back(std::move(planned));
    }
    // A newer release whose files are all here already leaves nothing to do.
    if (plan.files.empty())
        return std::optional<UpdatePlan>();
    return std::optional<UpdatePlan>(std::move(plan));
}

Status download_release(
    const UpdaterConfig& config, const UpdatePlan& plan, const FetchOperation& fetch, const FetchProgress& progress)
{
    uint64_t done = 0;
    for (const PlanFile& file : plan.files) {
        // Counts over the whole plan: with a first file of 300 bytes done, 50 bytes into the
        // second reports 350. An empty progress function is allowed.
        const FetchProgress report = [&](uint64_t bytes) {
            if (progress)
                progress(done + bytes);
        };
        std::optional<Bytes> made;
        if (file.patch) {
            auto patched = fetch_by_patch(config, file, fetch, report);
            if (patched)
                made = std::move(*patched);
            else
                print_line(fmt::format("the patch for {}: {}; fetching it whole\n", file.file.name, patched.error().text()));
        }
        // Either no patch fitted or it failed. With no base given, apply_patch just unpacks; the
        // listed compressed size is the limit for the fetch.
        if (!made) {
            TRY_ASSIGN(const Bytes compressed, fetch(whole_file_address(config, file.file), file.file.zstd, report));
            TRY_ASSIGN(made, with_context(content::apply_patch(std::nullopt, compressed, file.file.size), "unpacking " + file.file.name));
        }
        if (made->size() != file.file.size || content::blake3(*made) != file.file.blake3)
            return fail("{} isn't as listed", file.file.name);
        const fs::path new_copy = add_extension(file.local_path, "new");
        TRY(with_context(content::write_file_replacing(new_copy, *made), "writing " + new_copy.string()));
        // The mode is set on the new copy, before any rename, so the program is executable from
        // the moment it takes its place.
        if (file.file.system && ::chmod(new_copy.c_str(), 0755) != 0)
            return fail("making {} executable: {}", new_copy.string(), std::strerror(errno));
        // Adds the planned size even if a failed patch led to a whole fetch, so the count keeps to
        // the plan's own total.
        done += file.download_size();
    }
    return {};
}

Status install_release(const UpdaterConfig& config, const UpdatePlan& plan)
{
    // Everything is checked before the first rename: the new copies are
    // there and are what the signed list says, and every file lies in the
    // install folder, where the journal can name it.
    for (const PlanFile& file : plan.files) {
        // The program may run from elsewhere than the install folder. Such a plan fails here,
        // before anything is moved.
        if (file.local_path.parent_path().lexically_normal() != config.install_folder.lexically_normal())
            return fail("{} isn't in the install folder", file.local_path.string());
        TRY(check_new_copy(file));
    }
    Journal journal;
    for (const PlanFile& file : plan.files) {
        // An old copy left from an earlier install would look like one this install made, and a
        // roll-back would put that stale file back.
        remove_quietly(add_extension(file.local_path, "old"));
        journal.entries.push_back({ exists_quietly(file.local_path), file.local_path.filename().string() });
    }
    // Written before the first rename: a stop from here on leaves a journal that says
    // "installing", and the next start undoes the moves.
    const fs::path journal_path = config.install_folder / journal_name;
    TRY(write_journal(journal_path, journal));

    std::vector<const PlanFile*> placed;
    // The entries were made in the order of the plan's files, so one index serves both.
    for (size_t index = 0; index < plan.files.size(); ++index) {
        const auto step = put_in_place(plan.files[index], journal.entries[index].existed);
        if (!step) {
            roll_back(placed);
            remove_quietly(journal_path);
            return step;
        }
        placed.push_back(&plan.files[index]);
    }
    journal.finished = true;
    // A journal that still says "installing" would roll this finished
    // install back at the next start; without a journal the old copies of
    // the program's own files are still tidied.
    if (!write_journal(journal_path, journal))
        remove_quietly(journal_path);
    return {};
}

Status relaunch_program(const UpdaterConfig& config, std::span<const std::string> arguments)
{
    // By custom the first word is the program itself; the given arguments follow. The pointers
    // below lead into these strings, so the list must not change before the spawn.
    std::vector<std::string> words = { config.executable.string() };
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The folder is changed in the child only; this process keeps its own.
    posix_spawn_file_actions_addchdir_np(&actions, config.install_folder.c_str());
    pid_t child = 0;
    // The error comes back as the result, not through errno, hence strerror of the result.
    const int result = ::posix_spawn(&child, config.executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        return fail("starting {}: {}", config.executable.string(), std::strerror(result));
    // Reaped should it end before this program does.
    try {
        // An ended child stays as a zombie until it is waited for. If this thread can't start, the
        // launch still counts, as the child is already running.
        std::thread([child] {
            int status = 0;
            ::waitpid(child, &status, 0);
        }).detach();
    } catch (const std::system_error&) {
    }
    return {};
}

void send_update_message(const protocol::Sender<UpdateMessage>& sender, UpdateWaker& waker, UpdateMessage message)
{
    // Sent first, then woken, so that whoever wakes finds the message there. Nothing is woken for
    // a message that could not be sent.
    if (sender.send(std::move(message)))
        waker.wake();
}

UpdateState spawn_update_check(const UpdaterConfig& config, std::optional<FetchOperation> fetch)
{
    // Done on the caller's thread before the check begins, so the check compares files that are
    // already rolled back or tidied.
    tidy_update_leftovers(config);
    auto [sender, receiver] = protocol::make_channel<UpdateMessage>();
    // The state keeps a copy of the sender for the later download; the check's thread takes the
    // original.
    UpdateState state { config, std::move(receiver), sender, std::make_shared<UpdateWaker>(), std::nullopt, false };
    FetchOperation operation = fetch ? std::move(*fetch) : https_fetch(config);
    try {
        std::thread([config, operation, sender = std::move(sender), waker = state.waker] {
            name_this_thread("update-check");
            const auto plan = fetch_release(config, operation);
            // Only a plan sends a message. A failure is just printed, and "no update" is silent,
            // so the receiver can't wait for an answer to every check.
            if (!plan)
                print_line(fmt::format("checking for an update: {}\n", plan.error().text()));
            else if (*plan)
                send_update_message(sender, *waker, update_message::Plan { std::move(**plan) });
        }).detach();
    } catch (const std::system_error& error) {
        print_line(fmt::format("checking for an update: can't start its thread: {}\n", error.what()));
    }
    return state;
}

void spawn_update_download(const UpdateState& state, const UpdatePlan& plan, std::optional<FetchOperation> fetch)
{
    FetchOperation operation = fetch ? std::move(*fetch) : https_fetch(state.config);
    try {
        // Everything is captured by value, since the detached thread can outlive the caller's
        // state and plan.
        std::thread([config = state.config, plan, operation, sender = state.sender, waker = state.waker] {
            name_this_thread("update-fetch");
            uint64_t last_sent = 0;
            const FetchProgress progress = [&](uint64_t bytes) {
                // Thins the messages: with a step of 100, counts of 60, 130, 180 and 240 send 130
                // and 240. When a failed patch is followed by a whole fetch the count drops back,
                // and nothing is sent until it passes the last sent count by a step.
                if (bytes >= last_sent + progress_step) {
                    last_sent = bytes;
                    send_update_message(sender, *waker, update_message::Progress { bytes });
                }
            };
            Status result = download_release(config, plan, operation, progress);
            send_update_message(sender, *waker, update_message::Finished { std::move(result) });
        }).detach();
    } catch (const std::system_error& error) {
        // Sends the same closing message as the thread would, so a receiver waiting for the end of
        // the download still gets it.
        send_update_message(state.sender, *state.waker,
            update_message::Finished { fail("can't start the download's thread: {}", error.what()) });
    }
}

void set_update_waker(UpdateState& state, std::function<void()> action)
{
    state.waker->set(std::move(action));
}

InstallReport install_and_relaunch(const UpdaterConfig& config, const UpdatePlan& plan, std::span<const std::string> arguments)
{
    const auto installed = install_release(config, plan);
    if (!installed)
        return { InstallOutcome::Failed, installed.error() };
    const auto launched = relaunch_program(config, arguments);
    // The new files stay in place here; only the start failed, so this is kept apart from a failed
    // install.
    if (!launched)
        return { InstallOutcome::InstalledNoLaunch, launched.error() };
    return { InstallOutcome::Relaunched, std::nullopt };
}

} // namespace qm::client
