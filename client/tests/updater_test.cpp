/*
 * Runs the updater against a small release site, first one held in memory and then one served over
 * real HTTPS. Site signs and publishes a release, Install stands for the player's folder, and the
 * usual path is fetch_release for a plan, download_release for the ".new" files, install_release
 * to swap them in and tidy_update_leftovers at the next start. The journal in the install folder
 * ties the last two together: it tells whether old copies are to be dropped or put back. Other
 * tests break one step and check that the folder is left as it was. The `openssl`, `zstd` and
 * `timeout` programs must be on the path.
 */
#include "client/update/updater.h"
#include "content/blake3.h"
#include "content/hex.h"
#include "content/tests/support.h"
#include "protocol/testing/test_certificates.h"
#include "protocol/testing/test_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

using namespace qm;
using namespace qm::client;
using namespace qm::content::testing;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// POSIX leaves it to the program to declare this variable. It hands the test's own environment to
// the server process.
extern char** environ;

namespace {

// The BLAKE3 hash of the unpacked bytes. It names files and patches on the site and stands in the
// list for checking what was downloaded.
std::string hex(const Bytes& bytes)
{
    return content::hex_text(content::blake3(bytes));
}

std::string text_of(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// One file of a release as a test describes it.
struct ReleaseItem {
    std::string name;
    // Without a system the file is for all of them. The plan for Linux takes those and the "linux"
    // ones and leaves the "windows" one out.
    std::optional<std::string> system;
    Bytes new_bytes;
    std::optional<Bytes> patch_from;  // Publish a patch from these bytes.
    std::optional<Bytes> patch_makes; // What that patch really makes, when not `new_bytes`.
};

// One signing key for the whole run: making keys is the slow part.
struct SigningKey {
    // Must stay ahead of `path`, which is built from it: members are initialised in the order they
    // are declared.
    TempFolder folder;
    fs::path path = folder / "release.pem";
    content::Ed25519PublicKey public_key {};

    SigningKey()
    {
        const auto made = run_command("openssl genpkey -algorithm ed25519 -out " + content::testing::quoted(path) + " 2>/dev/null");
        // The DER form of an Ed25519 public key is a short fixed header followed by the 32 bytes
        // of the key itself, so the last 32 bytes are the key.
        const auto der = run_command("openssl pkey -in " + content::testing::quoted(path) + " -pubout -outform DER 2>/dev/null").output;
        EXPECT_EQ(made.exit_code, 0);
        EXPECT_GE(der.size(), 32u);
        // EXPECT_GE reports a short output but goes on, so this keeps the copy from starting
        // before the string's beginning.
        if (der.size() >= 32)
            std::copy(der.end() - 32, der.end(), public_key.begin());
    }
};

// The update site: its files by address below the web base, the signing
// key made for this run, and a record of what was asked for.
class Site {
public:
    Site()
    {
        // Made by the first Site and shared by the later ones. It lives until the program ends,
        // and so does the folder that m_key_path points into.
        static const SigningKey key;
        m_key_path = key.path.string();
        public_key = key.public_key;
    }

    // Signs the bytes exactly as given. Ed25519 takes the message itself and not a digest, hence
    // -rawin. The 64 bytes become 128 hex digits and a line end, 129 bytes in all and well below
    // the 1024 the updater accepts.
    std::string sign(const Bytes& list)
    {
        const fs::path message = m_folder / "message";
        write_file(message, list);
        const auto signature
            = run_command("openssl pkeyutl -sign -rawin -inkey " + content::testing::quoted(fs::path(m_key_path)) + " -in " + content::testing::quoted(message) + " 2>/dev/null");
        EXPECT_EQ(signature.output.size(), 64u);
        return content::hex_text(bytes_of(signature.output)) + "\n";
    }

    // Packs the bytes with zstd. With a reference the result is a patch, which can be unpacked
    // only by someone who has those same reference bytes.
    Bytes compress(const Bytes& bytes, const std::optional<Bytes>& reference = std::nullopt)
    {
        const fs::path input = m_folder / "input";
        const fs::path output = m_folder / "output";
        write_file(input, bytes);
        // The scratch files keep their names from call to call, so -f is needed to write over the
        // last output.
        std::string command = "zstd -q -f ";
        if (reference) {
            write_file(m_folder / "reference", *reference);
            command += "--patch-from=" + content::testing::quoted(m_folder / "reference") + " ";
        }
        EXPECT_EQ(run_command(command + content::testing::quoted(input) + " -o " + content::testing::quoted(output) + " 2>/dev/null").exit_code, 0);
        return read_file(output);
    }

    // Publishes the release: the list, its signature, every whole file and
    // patch.
    void publish(int64_t built, const std::vector<ReleaseItem>& items, const std::string& extra_line = "")
    {
        std::string list = fmt::format("release \"2.0\" built={}\n", built);
        for (const ReleaseItem& item : items) {
            const Bytes whole = compress(item.new_bytes);
            // The address holds the hash of the unpacked bytes, while the list's zstd= gives the
            // packed size and size= the unpacked one.
            files["/update/files/" + hex(item.new_bytes) + ".zst"] = whole;
            list += fmt::format("file \"{}\"{} size={} blake3=\"{}\" zstd={}", item.name,
                item.system ? " system=\"" + *item.system + "\"" : "", item.new_bytes.size(), hex(item.new_bytes),
                whole.size());
            if (item.patch_from) {
                // When patch_makes is set, the patch is still published under the hash of
                // new_bytes. The list then promises one file and the patch makes another.
                const Bytes patch = compress(item.patch_makes.value_or(item.new_bytes), item.patch_from);
                files["/update/patches/" + hex(*item.patch_from) + "-" + hex(item.new_bytes) + ".zst"] = patch;
                list += fmt::format(" {{\n    patch from=\"{}\" size={}\n}}", hex(*item.patch_from), patch.size());
            }
            list += "\n";
        }
        // Added before signing, so a bad line reaches the updater with a signature that holds and
        // has to be refused for its content.
        list += extra_line;
        publish_list(bytes_of(list));
    }

    // List and signature are stored as a pair. Changing a file in the map afterwards breaks the
    // signature, while calling this again with changed bytes keeps it good; the refusal cases use
    // both.
    void publish_list(const Bytes& list)
    {
        files["/update/release.kdl"] = list;
        files["/update/release.sig"] = bytes_of(sign(list));
    }

    // The fetch operation over `files`: limits enforced while "streaming"
    // in pieces of 16 KiB, as the HTTPS fetch does.
    FetchOperation fetch()
    {
        // The operation holds a pointer to the Site, so the Site must outlive the threads that
        // fetch through it. The lock covers only `asked`: `files` is read without it and must not
        // change while a fetch may run.
        return [this](const std::string& address, uint64_t limit, const FetchProgress& progress) -> Result<Bytes> {
            {
                const std::lock_guard lock(m_mutex);
                // Noted before the lookup, so requests that end in a 404 are counted too.
                asked.push_back(address);
            }
            const std::string path = address.substr(web_base.size());
            const auto file = files.find(path);
            if (!address.starts_with(web_base) || file == files.end())
                return with_context(Result<Bytes>(fail("The requested URL returned error: 404")), "asking " + address);
            Bytes body;
            for (size_t at = 0; at < file->second.size(); at += 16384) {
                const size_t end = std::min(file->second.size(), at + 16384);
                // Tested before the piece is added, so the body does not grow past the limit.
                // Exactly the limit is allowed: 65536 bytes pass in four pieces, and a list of
                // 65537 fails at the fifth, where `end` is 65537.
                if (end > limit)
                    return with_context(Result<Bytes>(fail("more than {} bytes", limit)), "reading " + address);
                body.insert(body.end(), file->second.begin() + long(at), file->second.begin() + long(end));
                if (progress)
                    progress(body.size());
            }
            return body;
        };
    }

    // Returns a copy made under the lock, since a download thread may still be adding to the
    // original.
    std::vector<std::string> asked_for()
    {
        const std::lock_guard lock(m_mutex);
        return asked;
    }

    std::string web_base = "https://updates.test";
    // Keys start with a slash and are what remains of an address once web_base is cut off.
    std::map<std::string, Bytes> files;
    content::Ed25519PublicKey public_key {};
    std::vector<std::string> asked;

private:
    TempFolder m_folder;
    std::string m_key_path;
    std::mutex m_mutex;
};

// A portable install: the program "quillmere" and whatever else a test puts there.
struct Install {
    TempFolder folder;
    UpdaterConfig config;

    // The build stamp of 1000 is what releases are measured against: 2000 is newer, while 1000 and
    // 999 offer nothing.
    explicit Install(const Site& site)
    {
        config.web_base = site.web_base;
        config.install_folder = folder.path();
        config.executable = folder / "quillmere";
        config.public_key = site.public_key;
        config.build_stamp = 1000;
    }
    void put(const std::string& name, const Bytes& bytes) const { write_file(folder / name, bytes); }
    Bytes get(const std::string& name) const { return read_file(folder / name); }
    // Looks at the entry itself and doesn't follow links, so a link pointing nowhere still counts
    // as being there.
    bool has(const std::string& name) const { return fs::exists(fs::symlink_status(folder / name)); }
};

const Bytes old_program = pseudo_random_bytes(40000, 1);
// The old program with 100 bytes changed and 500 added, 40500 bytes in all. Being so close to the
// old one, it makes a patch much smaller than the whole file, as random bytes hardly pack. It must
// be defined after old_program, which it copies at start-up.
const Bytes new_program = [] {
    Bytes bytes = old_program;
    for (size_t i = 1000; i < 1100; ++i)
        bytes[i] ^= 0x5A;
    bytes.insert(bytes.end(), 500, 7);
    return bytes;
}();
const Bytes new_pack = pseudo_random_bytes(30000, 2);
const Bytes readme = bytes_of("read me\n");

// Each item takes another way through the planning: a program with a patch, a file for another
// system, a file missing from the install and one that is already up to date. Only the first and
// the third end up in the plan.
std::vector<ReleaseItem> usual_release()
{
    return {
        { "quillmere-linux", "linux", new_program, old_program, std::nullopt },
        { "quillmere.exe", "windows", pseudo_random_bytes(5000, 3), std::nullopt, std::nullopt },
        { "quillmere.dat", std::nullopt, new_pack, std::nullopt, std::nullopt },
        { "readme.txt", std::nullopt, readme, std::nullopt, std::nullopt },
    };
}

// "quillmere.dat" is left out on purpose, so the update also has to add a file that has no old
// copy.
void prepare_usual_install(const Install& install)
{
    install.put("quillmere", old_program);
    install.put("readme.txt", readme);
}

void expect_updated(const Install& install)
{
    EXPECT_EQ(install.get("quillmere"), new_program);
    EXPECT_EQ(install.get("quillmere.dat"), new_pack);
    EXPECT_EQ(install.get("readme.txt"), readme);
    EXPECT_EQ(install.get("quillmere.old"), old_program);
    // An old copy exists only where there was a file to replace, and the pack is new to this
    // install.
    EXPECT_FALSE(install.has("quillmere.dat.old"));
    EXPECT_FALSE(install.has("quillmere.new"));
    EXPECT_FALSE(install.has("quillmere.dat.new"));
    // The mode need not be exactly 0755. What counts is that the owner can run the new program.
    EXPECT_TRUE(fs::status(install.folder / "quillmere").permissions() == fs::perms(0755)
        || (fs::status(install.folder / "quillmere").permissions() & fs::perms::owner_exec) != fs::perms::none);
}

} // namespace

TEST(Updater, PortableInstallUpdatesItselfFromAPatch)
{
    Site site;
    site.publish(2000, usual_release());
    Install install(site);
    prepare_usual_install(install);

    const auto plan = fetch_release(install.config, site.fetch());
    // The result has two layers: the outer one says whether the check worked, the inner one is
    // empty when there is nothing to update. Both are tested before the plan is used.
    ASSERT_TRUE(plan) << plan.error().text();
    ASSERT_TRUE(*plan);
    EXPECT_EQ((*plan)->version, "2.0");
    ASSERT_EQ((*plan)->files.size(), 2u);
    const PlanFile& program = (*plan)->files[0];
    // The release calls this file "quillmere-linux", but it replaces the running program whatever
    // that is called. Other files keep their own names inside the install folder.
    EXPECT_EQ(program.local_path, install.config.executable);
    ASSERT_TRUE(program.patch);
    EXPECT_EQ((*plan)->files[1].local_path, install.folder / "quillmere.dat");
    EXPECT_FALSE((*plan)->files[1].patch); // No local copy: fetched whole.
    // The size is what goes over the wire: the patch's size for the program and the packed size
    // for the pack, not the sizes on disk.
    EXPECT_EQ((*plan)->download_size(), program.patch->size + (*plan)->files[1].file.zstd);

    ASSERT_TRUE(download_release(install.config, **plan, site.fetch(), {}));
    EXPECT_EQ(install.get("quillmere"), old_program); // Nothing in place before the install.
    EXPECT_EQ(install.get("quillmere.new"), new_program);
    const auto installed = install_release(install.config, **plan);
    ASSERT_TRUE(installed) << installed.error().text();
    expect_updated(install);

    const std::vector<std::string> asked = site.asked_for();
    for (const std::string& address : asked) {
        // Calling pseudo_random_bytes with the same arguments gives the same bytes, so the hash of
        // the Windows file can be worked out again here.
        EXPECT_EQ(address.find(hex(pseudo_random_bytes(5000, 3))), std::string::npos) << "another system's file";
        EXPECT_EQ(address.find("/update/files/" + hex(new_program)), std::string::npos) << "fetched the program whole";
    }

    // The next start drops the old copies and the journal.
    tidy_update_leftovers(install.config);
    EXPECT_FALSE(install.has("quillmere.old"));
    EXPECT_FALSE(install.has("quillmere-update.journal"));
    EXPECT_EQ(install.get("quillmere"), new_program);
}

TEST(Updater, PatchThatMakesAnotherFileFallsBackToTheWholeFile)
{
    Site site;
    std::vector<ReleaseItem> items = usual_release();
    // The patch itself is sound and unpacks to 1234 bytes, so only the hash of the result can show
    // that it made the wrong file.
    items[0].patch_makes = pseudo_random_bytes(1234, 9);
    site.publish(2000, items);
    Install install(site);
    prepare_usual_install(install);

    const auto plan = fetch_release(install.config, site.fetch());
    ASSERT_TRUE(plan && *plan);
    ::testing::internal::CaptureStderr();
    const auto downloaded = download_release(install.config, **plan, site.fetch(), {});
    const std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(downloaded) << downloaded.error().text();
    // The fallback leaves a line on standard error, but the download as a whole still succeeds.
    EXPECT_EQ(printed, "the patch for quillmere-linux: it made another file; fetching it whole\n");
    const std::vector<std::string> asked = site.asked_for();
    EXPECT_NE(std::find(asked.begin(), asked.end(), site.web_base + "/update/files/" + hex(new_program) + ".zst"), asked.end());
    ASSERT_TRUE(install_release(install.config, **plan));
    expect_updated(install);
}

TEST(Updater, RefusedReleasesFetchNothingMoreAndWriteNothing)
{
    struct Case {
        const char* what;
        // Whether a case changes the site before or after signing decides which check it meets:
        // after signing the signature fails, before it the content is judged.
        std::function<void(Site&)> prepare;
        std::string error; // Empty: no error, but nothing to update.
    };
    const Case cases[] = {
        { "a flipped signature bit",
            [](Site& site) {
                site.publish(2000, usual_release());
                std::string signature = text_of(site.files["/update/release.sig"]);
                // Flips the lowest bit of one hex digit and writes it back as a hex digit: '9'
                // becomes '8' and 'a' becomes 'b'. The text stays readable as hex, so the
                // signature is refused for its value and not for its form.
                signature[7] = char(content::hex_digit_value(signature[7]) ^ 1) < 10
                    ? char('0' + (content::hex_digit_value(signature[7]) ^ 1))
                    : char('a' + (content::hex_digit_value(signature[7]) ^ 1) - 10);
                site.files["/update/release.sig"] = bytes_of(signature);
            },
            "the release's signature doesn't hold" },
        { "a list changed after signing",
            [](Site& site) {
                site.publish(2000, usual_release());
                // Byte 10 is the dot in "2.0", which turns into a slash. The list still reads like
                // a list, and only the signature gives the change away.
                site.files["/update/release.kdl"][10] ^= 1;
            },
            "the release's signature doesn't hold" },
        { "an equal build stamp", [](Site& site) { site.publish(1000, usual_release()); }, "" },
        { "an older build stamp", [](Site& site) { site.publish(999, usual_release()); }, "" },
        { "a list of 65537 bytes",
            [](Site& site) {
                site.publish(2000, usual_release());
                Bytes list = site.files["/update/release.kdl"];
                // Padded with spaces to one byte over the limit and then signed again, so that
                // nothing but the size is wrong.
                list.resize(65537, ' ');
                site.publish_list(list);
            },
            "reading https://updates.test/update/release.kdl: more than 65536 bytes" },
        { "a signature of 1025 bytes",
            [](Site& site) {
                site.publish(2000, usual_release());
                // The signature is followed by spaces up to one byte over its own limit, which the
                // fetch enforces before the content is looked at.
                site.files["/update/release.sig"].resize(1025, ' ');
            },
            "reading https://updates.test/update/release.sig: more than 1024 bytes" },
        { "a file ../x",
            [](Site& site) {
                // The name would lead out of the install folder. The next case tries the same with
                // an absolute path.
                site.publish(2000, usual_release(), "file \"../x\" size=1 blake3=\"" + hex(readme) + "\" zstd=1\n");
            },
            "not a plain file name" },
        { "a file /etc/x",
            [](Site& site) {
                site.publish(2000, usual_release(), "file \"/etc/x\" size=1 blake3=\"" + hex(readme) + "\" zstd=1\n");
            },
            "not a plain file name" },
        { "a name too long for a file",
            [](Site& site) {
                // 255 bytes is the usual longest file name on Linux file systems, so 256 is one
                // too many although each letter is harmless.
                site.publish(2000, usual_release(),
                    "file \"" + std::string(256, 'n') + "\" size=1 blake3=\"" + hex(readme) + "\" zstd=1\n");
            },
            "isn't a plain file name" },
        { "two files for one path",
            [](Site& site) {
                std::vector<ReleaseItem> items = usual_release();
                // Its name differs from "quillmere-linux", but both land on the program's own
                // path. Duplicates must therefore be found by where files go and not by what the
                // list calls them.
                items.push_back({ "quillmere", std::nullopt, readme, std::nullopt, std::nullopt });
                site.publish(2000, items);
            },
            "the release puts two files at" },
        { "every file up to date",
            [](Site& site) { site.publish(2000, { { "readme.txt", std::nullopt, readme, std::nullopt, std::nullopt } }); },
            "" },
    };
    for (const Case& c : cases) {
        Site site;
        c.prepare(site);
        Install install(site);
        prepare_usual_install(install);
        const auto plan = fetch_release(install.config, site.fetch());
        if (c.error.empty()) {
            // An old or empty release is no error: the call succeeds and the plan inside is empty.
            ASSERT_TRUE(plan) << c.what << ": " << plan.error().text();
            EXPECT_FALSE(*plan) << c.what;
        } else {
            ASSERT_FALSE(plan) << c.what;
            EXPECT_NE(plan.error().text().find(c.error), std::string::npos) << c.what << ": " << plan.error().text();
        }
        // At most the list and its signature may have been asked for, as none of these releases
        // gets as far as fetching a file.
        EXPECT_LE(site.asked_for().size(), 2u) << c.what;
        // The two entries are the program and the readme from prepare_usual_install, so neither a
        // ".new" file nor a journal was left.
        EXPECT_EQ(std::distance(fs::directory_iterator(install.folder.path()), fs::directory_iterator()), 2) << c.what;
    }
}

TEST(Updater, SecondRenameFailingRollsTheWholeInstallBack)
{
    // Rolling back the first file differs between the two runs: an old copy is moved back, or a
    // file that wasn't there before is removed.
    for (const bool first_existed : { true, false }) {
        Site site;
        const Bytes first_new = pseudo_random_bytes(3000, 11);
        const Bytes second_new = pseudo_random_bytes(3000, 12);
        const Bytes third_new = pseudo_random_bytes(3000, 13);
        site.publish(2000,
            { { "quillmere.dat", std::nullopt, first_new, std::nullopt, std::nullopt },
                { "blocked.bin", std::nullopt, second_new, std::nullopt, std::nullopt },
                { "notes.txt", std::nullopt, third_new, std::nullopt, std::nullopt } });
        Install install(site);
        if (first_existed)
            install.put("quillmere.dat", readme);
        install.put("blocked.bin", bytes_of("second, old"));
        install.put("notes.txt", bytes_of("third, old"));
        const auto plan = fetch_release(install.config, site.fetch());
        ASSERT_TRUE(plan && *plan);
        ASSERT_TRUE(download_release(install.config, **plan, site.fetch(), {}));
        // A folder that is not empty where the second file's old copy must
        // go: moving the file aside fails.
        fs::create_directories(install.folder / "blocked.bin.old" / "inside");

        // By now the first file is already in place when the second one can't be moved aside, so
        // the install has something to undo.
        const auto installed = install_release(install.config, **plan);
        ASSERT_FALSE(installed) << first_existed;
        // rfind with position 0 tests for a beginning. What follows it is the system's own reason,
        // which isn't compared.
        EXPECT_EQ(installed.error().text().rfind("moving " + (install.folder / "blocked.bin").string() + " aside: ", 0), 0u)
            << installed.error().text();
        if (first_existed)
            EXPECT_EQ(install.get("quillmere.dat"), readme);
        else
            EXPECT_FALSE(install.has("quillmere.dat"));
        EXPECT_FALSE(install.has("quillmere.dat.old"));
        EXPECT_EQ(install.get("blocked.bin"), bytes_of("second, old"));
        // The third file comes after the failure in the list and must not have been touched.
        EXPECT_EQ(install.get("notes.txt"), bytes_of("third, old"));
        // A journal left here would make the next start roll back a second time.
        EXPECT_FALSE(install.has("quillmere-update.journal"));
    }
}

TEST(Updater, InstallCutShortIsRolledBackAtTheNextStart)
{
    Site site;
    site.publish(2000, usual_release());
    Install install(site);
    prepare_usual_install(install);
    // With an old pack in place both files have an old copy to go back to.
    install.put("quillmere.dat", bytes_of("old pack"));
    const auto plan = fetch_release(install.config, site.fetch());
    ASSERT_TRUE(plan && *plan);
    ASSERT_TRUE(download_release(install.config, **plan, site.fetch(), {}));
    // A full install is made first and then partly undone by hand, as an install can't easily be
    // stopped halfway.
    ASSERT_TRUE(install_release(install.config, **plan));
    // As if the program had died after putting the first file in place and
    // moving the second aside: the journal still says "installing".
    fs::rename(install.folder / "quillmere.dat", install.folder / "quillmere.dat.new");
    // The first line is the state, followed by one "replace" line for each file. The program now
    // has its new version in place and an old copy beside it. The pack has an old and a new copy
    // but nothing under its own name. One rollback has to handle both.
    write_file(install.folder / "quillmere-update.journal", std::string_view("installing\nreplace quillmere\nreplace quillmere.dat\n"));

    ::testing::internal::CaptureStderr();
    tidy_update_leftovers(install.config);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "rolled back an update that was cut short\n");
    EXPECT_EQ(install.get("quillmere"), old_program);
    EXPECT_EQ(install.get("quillmere.dat"), bytes_of("old pack"));
    for (const char* gone : { "quillmere.old", "quillmere.new", "quillmere.dat.old", "quillmere.dat.new", "quillmere-update.journal" })
        EXPECT_FALSE(install.has(gone)) << gone;
}

TEST(Updater, DamagedJournalKeepsTheOldCopies)
{
    Site site;
    Install install(site);
    install.put("quillmere", new_program);
    install.put("quillmere.old", old_program);
    // A name that leads out of the folder makes the journal unusable. It then can't be known
    // whether the old copies are still needed, so they are neither put back nor deleted.
    write_file(install.folder / "quillmere-update.journal", std::string_view("installing\nreplace ../quillmere\n"));
    ::testing::internal::CaptureStderr();
    tidy_update_leftovers(install.config);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("the update's old copies are kept"), std::string::npos);
    EXPECT_EQ(install.get("quillmere.old"), old_program);
    EXPECT_EQ(install.get("quillmere"), new_program);
}

TEST(Updater, TidyRemovesOnlyTheProgramsOwnCopies)
{
    Site site;
    Install install(site);
    install.config.executable = install.folder / "game-bin";
    // To be removed, a file must end in ".old" or ".new" and begin with the program's own name or
    // with "quillmere". The program is called "game-bin" here to show that both beginnings count.
    const char* removed[] = { "game-bin.old", "game-bin.new", "quillmere.old", "quillmere.dat.new", "quillmere-2.old" };
    // Each kept name misses one condition: "notes.new" and "data.old" begin differently,
    // "quillmere.old.txt" ends differently, and "game-bin" is the program itself.
    const char* kept[] = { "game-bin", "quillmere.dat", "notes.new", "data.old", "quillmere.old.txt", "quillmere.kdl" };
    for (const char* name : removed)
        install.put(name, readme);
    for (const char* name : kept)
        install.put(name, readme);
    // The name fits on both ends, but it belongs to a folder with something in it, and folders are
    // left alone.
    fs::create_directories(install.folder / "quillmere-folder.old" / "inside");

    tidy_update_leftovers(install.config);
    for (const char* name : removed)
        EXPECT_FALSE(install.has(name)) << name;
    for (const char* name : kept)
        EXPECT_TRUE(install.has(name)) << name;
    EXPECT_TRUE(install.has("quillmere-folder.old/inside"));
}

TEST(Updater, DownloadOfOneMebibyteReportsProgressAtMostFourTimes)
{
    Site site;
    // Random bytes hardly shrink when packed, so about 1 MiB is fetched, which is some 64 pieces
    // of 16 KiB. Passing on each piece would send about 64 messages.
    const Bytes big = pseudo_random_bytes(1048576, 21);
    site.publish(2000, { { "quillmere.dat", std::nullopt, big, std::nullopt, std::nullopt } });
    Install install(site);
    const auto plan = fetch_release(install.config, site.fetch());
    ASSERT_TRUE(plan && *plan);

    UpdateState state = spawn_update_check(install.config, site.fetch());
    const auto offered = state.messages.receive_for(std::chrono::seconds(30));
    ASSERT_TRUE(offered && std::holds_alternative<update_message::Plan>(*offered));
    // Counted on the updater's threads and read here, so it has to be atomic.
    std::atomic<int> wakes = 0;
    set_update_waker(state, [&] { ++wakes; });
    spawn_update_download(state, std::get<update_message::Plan>(*offered).plan, site.fetch());

    std::vector<uint64_t> progress;
    std::optional<Status> finished;
    // The messages come in order and Finished is the last, so the loop ends there. The time limit
    // turns a stuck thread into a failure instead of a hang.
    while (!finished) {
        const auto message = state.messages.receive_for(std::chrono::seconds(30));
        ASSERT_TRUE(message) << "the download thread went quiet";
        if (const auto* step = std::get_if<update_message::Progress>(&*message))
            progress.push_back(step->bytes);
        else if (auto* end = std::get_if<update_message::Finished>(&*message))
            finished = std::move(end->result);
    }
    ASSERT_TRUE(*finished) << finished->error().text();
    EXPECT_LE(progress.size(), 4u);
    EXPECT_GE(progress.size(), 3u);
    uint64_t last = 0;
    for (const uint64_t bytes : progress) {
        // Each report is at least a full step beyond the one before, and the first at least a step
        // from zero.
        EXPECT_GE(bytes, last + progress_step);
        last = bytes;
    }
    // Each send is followed by its wake, which may come just after the
    // message was taken; the check thread's wake after its plan may also
    // come once the waker is set.
    for (int wait = 0; wait < 1000 && wakes < int(progress.size()) + 1; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // One wake for each progress message and one for Finished, plus perhaps the one for the plan:
    // four progress messages mean five or six wakes.
    EXPECT_GE(wakes, int(progress.size()) + 1);
    EXPECT_LE(wakes, int(progress.size()) + 2);
    // The download thread stops at the ".new" file. Putting it in place is a separate call.
    EXPECT_EQ(install.get("quillmere.dat.new"), big);
    // The waker's action refers to `wakes`, which is destroyed before `state`. Retiring it makes
    // sure that no later wake reaches the dead counter.
    state.waker->retire();
}

TEST(Updater, WakerTakesTheFirstActionAndNoneAfterRetiring)
{
    UpdateWaker waker;
    int first = 0;
    int second = 0;
    waker.wake(); // Nothing set yet: nothing happens.
    waker.set([&] { ++first; });
    waker.set([&] { ++second; });
    waker.wake();
    waker.retire();
    waker.wake();
    // Of the three wakes only the middle one counts: the first comes before an action is set and
    // the last after retiring.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST(Updater, FailedRelaunchAfterAGoodInstallIsNotAFailedUpdate)
{
    for (const bool runnable : { false, true }) {
        Site site;
        // A new "program" that is a script leaving a mark in its working
        // folder, or bytes no system can start.
        const Bytes program = runnable ? bytes_of("#!/bin/sh\necho \"$@\" > started\n") : pseudo_random_bytes(100, 5);
        site.publish(2000, { { "quillmere-linux", "linux", program, std::nullopt, std::nullopt } });
        Install install(site);
        install.put("quillmere", old_program);
        const auto plan = fetch_release(install.config, site.fetch());
        ASSERT_TRUE(plan && *plan);
        ASSERT_TRUE(download_release(install.config, **plan, site.fetch(), {}));
        const std::vector<std::string> arguments = { "--scale", "2" };
        // The install is done before the launch is tried. The report keeps the two apart, so a
        // program that won't start doesn't undo the update.
        const InstallReport report = install_and_relaunch(install.config, **plan, arguments);
        EXPECT_EQ(install.get("quillmere"), program);
        if (runnable) {
            EXPECT_EQ(report.outcome, InstallOutcome::Relaunched);
            // The new program runs as a process of its own, so its mark may come late. Up to 2000
            // waits of 10 ms give it about 20 seconds.
            for (int wait = 0; wait < 2000 && read_file(install.folder / "started").empty(); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // The arguments arrive unchanged and in order. The script writes to a relative path,
            // so finding the file here also shows that it was started in the install folder.
            EXPECT_EQ(text_of(read_file(install.folder / "started")), "--scale 2\n");
        } else {
            // The bytes are in place all the same, and the reason for the failed start is in the
            // report's error.
            EXPECT_EQ(report.outcome, InstallOutcome::InstalledNoLaunch);
            ASSERT_TRUE(report.error);
        }
    }
}

TEST(Updater, ConfigurationWantsAnHttpsSite)
{
    const auto config = updater_config("/tmp", "https://example.org/");
    ASSERT_TRUE(config) << config.error().text();
    // The closing slash is dropped, because the paths added to the base begin with one.
    EXPECT_EQ(config->web_base, "https://example.org");
    EXPECT_EQ(config->executable, fs::read_symlink("/proc/self/exe"));
    EXPECT_FALSE(updater_config("/tmp", "http://example.org"));
    // The right scheme without a host is refused as well.
    EXPECT_FALSE(updater_config("/tmp", "https://"));
}

// [section] Over real HTTPS, against `openssl s_server -WWW` on 127.0.0.1.

namespace {

// The address is bound with port 0, which lets the system pick a free port. getsockname then reads
// back which one it was.
uint16_t free_port()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(listener);
    return ntohs(address.sin_port);
}

// Tries one connection and closes it again without sending anything, just to learn whether the
// server is listening yet.
bool accepts_connections(uint16_t port)
{
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(client);
    return connected;
}

// The site's files in a folder, served over TLS by openssl with a
// certificate for "quillmere" from an authority made for this run. The
// server stops itself after a minute should the test not stop it.
class HttpsSite {
public:
    // Writes the files out once, so changes made to the map afterwards don't reach the server.
    // Tests that want a damaged file must damage it before this.
    explicit HttpsSite(const std::map<std::string, Bytes>& files)
    {
        const auto pki = protocol::testing::make_test_pki();
        EXPECT_TRUE(pki);
        // Returning here leaves m_server at -1, so the destructor has no process to stop.
        if (!pki)
            return;
        EXPECT_TRUE(protocol::testing::write_text_file(m_folder / "ca.pem", pki->authority.certificate_pem));
        EXPECT_TRUE(protocol::testing::write_text_file(m_folder / "server.pem", pki->server.certificate_pem));
        EXPECT_TRUE(protocol::testing::write_text_file(m_folder / "server.key", pki->server.key_pem));
        for (const auto& [path, bytes] : files) {
            // The leading slash must go: joining a folder with an absolute path would throw the
            // folder away and write to the root.
            fs::create_directories((m_folder / "www" / path.substr(1)).parent_path());
            write_file(m_folder / "www" / path.substr(1), bytes);
        }
        port = free_port();
        const std::string accept = "127.0.0.1:" + std::to_string(port);
        const std::string certificate = (m_folder / "server.pem").string();
        const std::string key = (m_folder / "server.key").string();
        std::vector<std::string> words = { "timeout", "60", "openssl", "s_server", "-quiet", "-WWW", "-accept", accept,
            "-cert", certificate, "-key", key };
        // The pointers lead into the strings of `words`, which must stay unchanged until the
        // process has been started.
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        // The argument list has no length and is ended by a null pointer.
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // -WWW looks files up from the working folder. Changing it in the child alone leaves the
        // test's own folder as it is.
        posix_spawn_file_actions_addchdir_np(&actions, (m_folder / "www").c_str());
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        EXPECT_EQ(::posix_spawnp(&m_server, "timeout", &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // openssl needs a moment before it listens. Without this wait of up to about 20 seconds
        // the first fetch could be refused.
        for (int wait = 0; wait < 2000 && !accepts_connections(port); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~HttpsSite()
    {
        // The signal goes to `timeout`, which passes it on to openssl. Waiting for it leaves no
        // dead process behind, and the folder is removed only after this, when the members are
        // destroyed.
        if (m_server > 0) {
            ::kill(m_server, SIGTERM);
            ::waitpid(m_server, nullptr, 0);
        }
    }

    std::string web_base() const { return "https://quillmere:" + std::to_string(port); }
    HttpAgent agent() const
    {
        HttpAgent agent;
        // The authority is made for this run and unknown to the system, so the agent has to be
        // told to trust it.
        agent.ca_file = m_folder / "ca.pem";
        // Sends the name "quillmere" at this port to the local machine, in the host:port:address
        // form of curl. The address keeps the name the certificate was made out to, so the name
        // check is a real one.
        agent.resolve = { "quillmere:" + std::to_string(port) + ":127.0.0.1" };
        return agent;
    }
    fs::path folder() const { return m_folder.path(); }

    uint16_t port = 0;

private:
    TempFolder m_folder;
    pid_t m_server = -1;
};

} // namespace

TEST(UpdaterOverHttps, PortableInstallUpdatesItselfThroughBothThreads)
{
    Site site;
    site.publish(2000, usual_release());
    HttpsSite https(site.files);
    Install install(site);
    install.config.web_base = https.web_base();
    install.config.agent = https.agent();
    prepare_usual_install(install);
    // This leftover has the name the download will write to, so it must be cleared away and not
    // taken for a finished file.
    install.put("quillmere.dat.new", bytes_of("left over from a failed download"));

    // The tidying is done before the call returns. Only the check runs on the thread, so the line
    // below needs no waiting.
    UpdateState state = spawn_update_check(install.config);
    EXPECT_FALSE(install.has("quillmere.dat.new")); // Tidied before the check.
    const auto offered = state.messages.receive_for(std::chrono::seconds(60));
    ASSERT_TRUE(offered && std::holds_alternative<update_message::Plan>(*offered));
    // Copied out of the message, as the plan is still needed for the install after the download.
    const UpdatePlan plan = std::get<update_message::Plan>(*offered).plan;
    ASSERT_EQ(plan.files.size(), 2u);
    EXPECT_TRUE(plan.files[0].patch);

    spawn_update_download(state, plan);
    std::optional<Status> finished;
    while (!finished) {
        auto message = state.messages.receive_for(std::chrono::seconds(60));
        ASSERT_TRUE(message) << "the download thread went quiet";
        // Progress messages are passed over, as this test only cares about the end.
        if (auto* end = std::get_if<update_message::Finished>(&*message))
            finished = std::move(end->result);
    }
    ASSERT_TRUE(*finished) << finished->error().text();
    ASSERT_TRUE(install_release(install.config, plan));
    expect_updated(install);
}

TEST(UpdaterOverHttps, CapsHoldWhileStreamingAndOnlyVerifiedHttpsIsSpoken)
{
    Site site;
    site.publish(2000, usual_release());
    // One byte over the limit used below, next to a file that meets it exactly.
    site.files["/big"] = pseudo_random_bytes(65537, 4);
    site.files["/fits"] = pseudo_random_bytes(65536, 4);
    HttpsSite https(site.files);
    const HttpAgent agent = https.agent();

    const auto fits = http_fetch(agent, https.web_base() + "/fits", 65536, {});
    ASSERT_TRUE(fits) << fits.error().text();
    EXPECT_EQ(*fits, site.files["/fits"]);

    const auto big = http_fetch(agent, https.web_base() + "/big", 65536, {});
    ASSERT_FALSE(big);
    // The text is the same as the one Site::fetch makes, so the tests in memory and the real fetch
    // agree on how a limit is reported.
    EXPECT_EQ(big.error().text(), "reading " + https.web_base() + "/big: more than 65536 bytes");

    HttpAgent other_authority = agent;
    // A second authority that is just as well formed but didn't sign the server's certificate.
    const auto pki = protocol::testing::make_test_pki();
    ASSERT_TRUE(pki);
    ASSERT_TRUE(protocol::testing::write_text_file(https.folder() / "other.pem", pki->authority.certificate_pem));
    other_authority.ca_file = https.folder() / "other.pem";
    const auto untrusted = http_fetch(other_authority, https.web_base() + "/fits", 65536, {});
    ASSERT_FALSE(untrusted);
    // The failure is filed under "asking" and not "reading": the connection was refused before any
    // of the body came.
    EXPECT_EQ(untrusted.error().context.back(), "asking " + https.web_base() + "/fits");

    HttpAgent wrong_name = agent;
    // The name leads to the same server and the authority is the right one, so only the name in
    // the certificate is wrong.
    wrong_name.resolve = { "elsewhere:" + std::to_string(https.port) + ":127.0.0.1" };
    const auto mismatch = http_fetch(wrong_name, "https://elsewhere:" + std::to_string(https.port) + "/fits", 65536, {});
    EXPECT_FALSE(mismatch);

    // The port is open and answers, but the address is plain HTTP and must be refused.
    const auto plain = http_fetch(agent, "http://127.0.0.1:" + std::to_string(https.port) + "/fits", 65536, {});
    EXPECT_FALSE(plain);
}

TEST(UpdaterOverHttps, CheckThreadRefusingAReleaseOnlySaysSoOnStandardError)
{
    Site site;
    site.publish(2000, usual_release());
    // Replaces the list's last line end. It has to happen before the HttpsSite is made, which
    // takes its own copy.
    site.files["/update/release.kdl"].back() = '#'; // After signing: the signature no longer holds.
    HttpsSite https(site.files);
    Install install(site);
    install.config.web_base = https.web_base();
    install.config.agent = https.agent();
    prepare_usual_install(install);

    // Standard error goes to a file for a while, so that the thread's line
    // can be waited for.
    const fs::path printed = install.folder / "stderr";
    // Text still waiting in the buffer would otherwise land in the file and spoil the comparison
    // below.
    std::fflush(stderr);
    // Keeps the real standard error open under another number, so that it can be put back at the
    // end.
    const int saved = ::dup(STDERR_FILENO);
    const int file = ::open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
    UpdateState state = spawn_update_check(install.config);
    std::string line;
    // A line end shows that the line is complete. The thread gets up to about 30 seconds for it.
    for (int wait = 0; wait < 3000 && !line.ends_with("\n"); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        line = text_of(read_file(printed));
    }
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);

    EXPECT_EQ(line, "checking for an update: the release's signature doesn't hold\n");
    // A refused release sends no message either, so the rest of the program hears nothing of the
    // check.
    EXPECT_FALSE(state.messages.try_receive());
    EXPECT_EQ(install.get("quillmere"), old_program);
    EXPECT_FALSE(install.has("quillmere.new"));
}

TEST(UpdaterOverHttps, RedirectsAreFollowedOnlyToHttps)
{
    Site site;
    site.files["/fits"] = pseudo_random_bytes(1000, 6);
    HttpsSite https(site.files);
    // The redirecting server presents the site's own certificate (two test
    // authorities would share one name, and a chain is looked up by name).
    const protocol::testing::CertifiedKey certificate { text_of(read_file(https.folder() / "server.pem")),
        text_of(read_file(https.folder() / "server.key")) };
    const struct {
        const char* what;
        std::string location;
        bool fetched;
    } cases[] = {
        { "to HTTPS", https.web_base() + "/fits", true },
        { "to plain HTTP", "http://quillmere:" + std::to_string(https.port) + "/fits", false },
    };
    for (const auto& c : cases) {
        // A complete answer with an empty body, so what the client does next depends on the
        // Location line alone.
        const std::string answer
            = "HTTP/1.1 302 Found\r\nLocation: " + c.location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        protocol::testing::ConnectionScript script;
        script.steps = { protocol::testing::step::SendRaw { protocol::Bytes(answer.begin(), answer.end()) },
            protocol::testing::step::Hold {} };
        auto redirector = protocol::testing::TestServer::start(certificate, { script });
        ASSERT_TRUE(redirector) << redirector.error().text();
        HttpAgent agent = https.agent();
        const std::string port = std::to_string((*redirector)->port());
        // Added to the site's own entry and not put in its place: following the redirect needs
        // both ports to lead to this machine.
        agent.resolve.push_back("quillmere:" + port + ":127.0.0.1");
        const auto body = http_fetch(agent, "https://quillmere:" + port + "/update/release.kdl", 65536, {});
        EXPECT_EQ(bool(body), c.fetched) << c.what << ": " << (body ? "" : body.error().text());
        if (body) {
            // The body is the redirect's target, though the address asked for ended in
            // "release.kdl".
            EXPECT_EQ(*body, site.files["/fits"]) << c.what;
        } else {
            // The message shows that the redirect was refused for its scheme and not because a
            // connection to it failed.
            EXPECT_NE(body.error().text().find("\"http\" not supported"), std::string::npos) << body.error().text();
        }
    }
}
