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
    const auto document = [&]() -> qm::content::ContentResult<qm::content::kdl::Document> {
        TRY_ASSIGN(const auto source, qm::content::read_source(std::string(arguments[0])));
        return qm::content::parse_source(source);
    }();
    if (!document) {
        std::fprintf(stderr, "%s\n", qm::content::describe_content_error(document.error()).c_str());
        return 1;
    }
    const std::string printed = qm::content::kdl::print_canonical(*document);
    std::fwrite(printed.data(), 1, printed.size(), stdout);
    return 0;
}

const bool registered = qmtool::register_command({ "kdl", "FILE", "print a KDL document in canonical form", run_kdl });

} // namespace
