// qmtool: a thin command-line front to the libraries, for tests that drive
// real peers and for looking into files.

#include "tools/qmtool/command.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace qmtool {

namespace {

std::vector<Command>& commands()
{
    static std::vector<Command> list;
    return list;
}

const Command* find_command(std::string_view name)
{
    for (const Command& command : commands())
        if (command.name == name)
            return &command;
    return nullptr;
}

void print_usage()
{
    std::vector<Command> sorted = commands();
    std::sort(sorted.begin(), sorted.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    std::fprintf(stderr, "usage: qmtool COMMAND [ARGUMENTS]\n\ncommands:\n");
    for (const Command& command : sorted)
        std::fprintf(stderr, "  %.*s %.*s\n      %.*s\n", int(command.name.size()), command.name.data(),
            int(command.usage.size()), command.usage.data(), int(command.summary.size()), command.summary.data());
}

} // namespace

bool register_command(const Command& command)
{
    commands().push_back(command);
    return true;
}

int usage_error(std::string_view name)
{
    const Command* command = find_command(name);
    const std::string_view usage = command ? command->usage : std::string_view {};
    std::fprintf(stderr, "usage: qmtool %.*s %.*s\n", int(name.size()), name.data(), int(usage.size()), usage.data());
    return 2;
}

} // namespace qmtool

int main(int argc, char** argv)
{
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (arguments.empty() || arguments[0] == "-h" || arguments[0] == "--help") {
        qmtool::print_usage();
        return arguments.empty() ? 2 : 0;
    }
    const qmtool::Command* command = qmtool::find_command(arguments[0]);
    if (!command) {
        std::fprintf(stderr, "qmtool: unknown command `%.*s`\n", int(arguments[0].size()), arguments[0].data());
        qmtool::print_usage();
        return 2;
    }
    return command->run(qmtool::Arguments(arguments).subspan(1));
}
