// qmtool: a thin command-line front to the libraries, for tests that drive
// real peers and for looking into files.

#include "tools/qmtool/command.h"
#include "types/version.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace qmtool {

namespace {

// Keeps the one list of subcommands and runs the one named on the command line. The other files
// add their entries through register_command before main starts; main then finds the entry by
// name, answers help and version requests itself, and otherwise returns what the entry's run
// function returns. usage_error searches the same list for the usage line.
std::vector<Command>& commands()
{
    // Built on the first call, so a registration works whichever file's constants are initialised
    // first.
    static std::vector<Command> list;
    return list;
}

// The pointer leads into the list, so a later registration can leave it dangling. Of two entries
// with the same name, the first registered is found.
const Command* find_command(std::string_view name)
{
    for (const Command& command : commands())
        if (command.name == name)
            return &command;
    return nullptr;
}

void print_usage(std::FILE* stream)
{
    // A copy is sorted because registration order across files is not fixed, and sorting the list
    // itself would change what find_command's pointers refer to.
    std::vector<Command> sorted = commands();
    std::sort(sorted.begin(), sorted.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    fmt::print(stream,
        "usage: qmtool COMMAND [ARGUMENTS]\n"
        "       qmtool COMMAND --help\n"
        "       qmtool --version\n\n"
        "commands:\n");
    for (const Command& command : sorted)
        fmt::print(stream, "  {} {}\n      {}\n", command.name, command.usage, command.summary);
}

void print_command_help(const Command& command)
{
    // The summary is written to follow the command's name in the list; as a
    // sentence of its own it starts with a capital.
    std::string sentence(command.summary);
    if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z')
        sentence[0] = char(sentence[0] - 'a' + 'A');
    // The full stop is added here, so a summary must not end in one.
    fmt::print("usage: qmtool {} {}\n\n{}.\n", command.name, command.usage, sentence);
    if (!command.details.empty())
        fmt::print("\n{}", command.details);
}

// `--help` anywhere asks for help; `-h` only in first place, where no
// subcommand takes a value.
bool asks_for_help(Arguments arguments)
{
    // `kdl -h` gives help, while in `kdl FILE -h` the -h reaches the subcommand as an argument.
    return (!arguments.empty() && arguments[0] == "-h")
        || std::find(arguments.begin(), arguments.end(), "--help") != arguments.end();
}

} // namespace

bool register_command(const Command& command)
{
    // The result is there only so that a constant's initialiser can make this call.
    commands().push_back(command);
    return true;
}

std::filesystem::path default_content_folder()
{
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "content";
    // /x/bin/qmtool gives /x/content; if the link can't be read, the folder is relative to the
    // working directory.
    return program.parent_path().parent_path() / "content";
}

int usage_error(std::string_view name)
{
    const Command* command = find_command(name);
    const std::string_view usage = command ? command->usage : std::string_view {};
    fmt::print(stderr, "usage: qmtool {} {}\n", name, usage);
    return exit_usage;
}

} // namespace qmtool

int main(int argc, char** argv)
{
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        qmtool::print_usage(stderr);
        return qmtool::exit_usage;
    }
    const std::string_view first = arguments[0];
    if (first == "-h" || first == "--help" || first == "help") {
        // `help NAME` with an unknown name, or with further words, falls through to the usage text
        // and exit code 2.
        if (first == "help" && arguments.size() == 2) {
            if (const qmtool::Command* command = qmtool::find_command(arguments[1])) {
                qmtool::print_command_help(*command);
                return qmtool::exit_success;
            }
        } else if (arguments.size() == 1) {
            qmtool::print_usage(stdout);
            return qmtool::exit_success;
        }
        qmtool::print_usage(stderr);
        return qmtool::exit_usage;
    }
    if (first == "--version") {
        fmt::print("qmtool {}\n", qm::program_version());
        return qmtool::exit_success;
    }
    const qmtool::Command* command = qmtool::find_command(first);
    if (!command) {
        fmt::print(stderr, "qmtool: unknown {} `{}`\n\n", first.starts_with("-") ? "option" : "command", first);
        qmtool::print_usage(stderr);
        return qmtool::exit_usage;
    }
    // A view into `arguments`, which outlives the run call.
    const qmtool::Arguments rest = qmtool::Arguments(arguments).subspan(1);
    if (qmtool::asks_for_help(rest)) {
        qmtool::print_command_help(*command);
        return qmtool::exit_success;
    }
    return command->run(rest);
}
