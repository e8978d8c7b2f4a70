// The program's window against a hostile game server: after a normal
// log-in the server floods the client (see protocol/testing/hostile_server.h)
// while the test samples the program's resident size. Whatever comes, the
// program stays within a generous bound on its memory, never dies, and
// either stays in the game or ends the session as with any broken server,
// back on the login screen with the character list.
//
// Each attack runs for QM_HOSTILE_SECONDS (15 s unless set; the figures of
// a longer run are the same bound, measured the same way).

#include "client/automap/automap.h"
#include "client/tests/loopback_login.h"
#include "client/tests/player_window.h"
#include "protocol/frames.h"
#include "protocol/testing/hostile_server.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace qm::client {
namespace {

namespace fs = std::filesystem;
namespace script = protocol::testing;
namespace step = protocol::testing::step;
using protocol::testing::Attack;
using namespace std::chrono_literals;

constexpr std::uint64_t resident_bound = 300ull << 20;

std::chrono::seconds attack_time()
{
    const char* seconds = std::getenv("QM_HOSTILE_SECONDS");
    const long value = seconds ? std::strtol(seconds, nullptr, 10) : 0;
    return std::chrono::seconds(value > 0 ? value : 15);
}

// The process's resident size in bytes, from /proc; 0 when it cannot be read.
std::uint64_t resident_bytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:"))
            return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
    return 0;
}

struct AttackCase {
    Attack attack;
    bool ends_session; // The client must end it; otherwise it stays in the game.
    bool may_end;      // Either outcome is a clean one.
};

void PrintTo(const AttackCase& c, std::ostream* out)
{
    *out << protocol::testing::attack_name(c.attack);
}

std::string case_name(const ::testing::TestParamInfo<AttackCase>& info)
{
    return std::string(protocol::testing::attack_name(info.param.attack));
}

class HostileServer : public ::testing::TestWithParam<AttackCase> { };

TEST_P(HostileServer, KeepsMemoryBoundedAndEndsCleanly)
{
    const AttackCase& c = GetParam();
    const std::chrono::seconds time = attack_time();
    const testing::Scratch scratch(fmt::format("hostile-{}", protocol::testing::attack_name(c.attack)));
    const std::string dictionary_bytes = testing::read_whole_file(fs::path(QM_BINARY_DIR) / "content" / "wire.dict");
    ASSERT_FALSE(dictionary_bytes.empty());
    const protocol::SharedDictionary dictionary = protocol::new_dictionary({ dictionary_bytes.begin(), dictionary_bytes.end() });

    std::vector<script::Step> world { step::ReadCharacter {}, step::SendFrame { script::entry_frame(0x10000001, { 100, 100, 7 }) },
        step::Pause { 1s } };
    for (script::Step& attack : script::attack_steps(c.attack, *dictionary, time))
        world.push_back(std::move(attack));
    const protocol::reply::Accepted accepted { "Test", { "Ann" }, { { false } }, 5 };
    std::vector<script::ConnectionScript> scripts = testing::login_scripts(accepted);
    scripts.push_back(testing::answering(protocol::reply::Accepted { "Test", { "Ann" }, {}, 5 }, std::move(world)));
    const testing::LoopbackServer login = testing::start_loopback_server(scratch.path, std::move(scripts), time + 90s);
    testing::PlayerWindow window(scratch.path, login.server->port(), scratch.path / "ca.pem");
    ASSERT_TRUE(window.ready()) << window.errors();
    testing::log_in(window, "1234", "password");
    ASSERT_TRUE(login.server->wait_for([](const script::ServerRecord& record) { return record.hellos.size() >= 2; }, 10s));
    ASSERT_TRUE(testing::enter_world(window, *login.server, accepted)) << window.errors();
    const std::uint64_t entered = resident_bytes(window.pid());

    // Sampled until the attack is over and a while after; a size past the
    // bound ends the wait at once, so a failing program is stopped before
    // it takes the machine's memory.
    std::uint64_t peak = entered;
    const auto until = std::chrono::steady_clock::now() + 1s + time + 3s;
    while (std::chrono::steady_clock::now() < until && window.running() && peak <= resident_bound) {
        peak = std::max(peak, resident_bytes(window.pid()));
        std::this_thread::sleep_for(100ms);
    }
    std::printf("%s: resident %.1f MB in the game, peak %.1f MB over %lld s\n", std::string(protocol::testing::attack_name(c.attack)).c_str(),
        double(entered) / 1e6, double(peak) / 1e6, static_cast<long long>(time.count()));
    EXPECT_LE(peak, resident_bound);
    ASSERT_TRUE(window.running()) << window.errors();
    // Still drawing and answering its window.
    EXPECT_EQ(window.size(), (std::pair { testing::player_window_width, testing::player_window_height }));

    const script::ServerRecord record = login.server->record();
    if (c.ends_session) {
        EXPECT_GE(record.client_ends, 1u) << "the client ended the session";
    } else if (!c.may_end) {
        EXPECT_EQ(record.client_ends, 0u) << "the client stayed in the game";
    }
    EXPECT_GE(record.frames_sent, 1u);
    EXPECT_EQ(window.stop(), 0) << window.errors();

    if (c.attack == Attack::Teleports) {
        // The places visited were written on the way, and only as the
        // automap names its files.
        std::size_t written = 0;
        for (const auto& entry : fs::directory_iterator(scratch.path / "maps")) {
            const std::string name = entry.path().filename().string();
            ASSERT_TRUE(is_sector_file_name(name)) << name;
            EXPECT_LE(std::stoi(name.substr(6, 2)), 15) << name;
            ++written;
        }
        EXPECT_GE(written, std::min<std::size_t>(record.frames_sent / 2, 100));
    }
}

INSTANTIATE_TEST_SUITE_P(Attacks, HostileServer,
    ::testing::Values(AttackCase { Attack::PingBomb, true, false }, AttackCase { Attack::UnreadPingFlood, false, true },
        AttackCase { Attack::Teleports, false, false }, AttackCase { Attack::OverlongBatch, true, false }),
    case_name);

} // namespace
} // namespace qm::client
