// make run's wiring: the script starts the practice server, hands the client
// the server's address, authority, content and settings file, and stops the
// server once the client ends. A stand-in client asks the server for its
// message of the day through qmtool.

#include "protocol/testing/test_server.h"

#include "tools/practice-server/tests/support.h"
#include "types/tests/commands.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using qm::practice::testing::generated_content;
using qm::practice::testing::read_text;

TEST(MakeRun, StartsTheServerForTheClientAndStopsItAfterwards)
{
    const auto folder = std::filesystem::temp_directory_path() / fmt::format("qm-make-run-{}", ::getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto stand_in = folder / "client.sh";
    {
        std::ofstream script(stand_in);
        script << "#!/bin/sh\n"
               << "printf '%s\\n' \"$@\" > '" << (folder / "arguments.txt").string() << "'\n"
               << "exec '" << QM_QMTOOL << "' probe --server \"$2\" --ca \"$4\" motd > '" << (folder / "motd.txt").string() << "'\n";
    }
    std::filesystem::permissions(stand_in, std::filesystem::perms::owner_all);
    const auto state = folder / "state";
    const std::string command = fmt::format("QM_CLIENT='{}' QM_PRACTICE_STATE='{}' '{}' '{}' --extra 2>&1", stand_in.string(),
        state.string(), QM_RUN_PRACTICE, QM_BINARY_DIR);
    const int status = std::system(qm::types::testing::with_time_limit(command).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::string port = read_text(state / "port");
    ASSERT_TRUE(port.ends_with('\n'));
    port.pop_back();
    const std::string expected = fmt::format("--server\n127.0.0.1:{}\n--ca\n{}\n--files\n{}/content\n--cfg\n{}\n--extra\n", port,
        (state / "ca.pem").string(), QM_BINARY_DIR, (state / "config.kdl").string());
    EXPECT_EQ(read_text(folder / "arguments.txt"), expected);
    EXPECT_NE(read_text(folder / "motd.txt").find("any account number"), std::string::npos) << read_text(folder / "motd.txt");

    // The server is gone with the client.
    const int socket = qm::protocol::testing::connect_loopback(uint16_t(std::atoi(port.c_str())));
    EXPECT_LT(socket, 0);
    if (socket >= 0)
        ::close(socket);
    std::filesystem::remove_all(folder);
}
