// qmtool kdl FILE: prints a KDL document in the canonical form of the KDL
// test suite, or its content error.

#include "content/format/document.h"
#include "tools/qmtool/command.h"

#include <cstdio>
#include <string>

namespace {

int run_kdl(qmtool::Arguments arguments)
{
    if (arguments.size() != 1)
        return qmtool::usage_error("kdl");
    const auto fail = [](const qm::content::ContentError& error) {
        std::fprintf(stderr, "%s\n", qm::content::describe_content_error(error).c_str());
        return 1;
    };
    // The document views the source's text, which therefore stays here.
    const auto source = qm::content::read_source(std::string(arguments[0]));
    if (!source)
        return fail(source.error());
    const auto document = qm::content::parse_source(*source);
    if (!document)
        return fail(document.error());
    const std::string printed = qm::content::kdl::print_canonical(*document);
    std::fwrite(printed.data(), 1, printed.size(), stdout);
    return 0;
}

const bool registered_kdl = qmtool::register_command({ "kdl", "FILE", "print a KDL document in canonical form", run_kdl });

} // namespace
