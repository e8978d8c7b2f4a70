// qmtool content-info PATH: facts about a content directory or pack, one
// line each, starting with its identity in hexadecimal, then how many object
// types, outfits, effects and missiles it defines and its sprite count. The
// first content error is printed as "name:line:column: message" and gives
// exit code 1.

#include "content/appearance.h"
#include "content/format/manifest.h"
#include "content/format/pictures.h"
#include "content/hex.h"
#include "content/objects.h"
#include "content/store.h"
#include "tools/qmtool/command.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using qm::content::ContentResult;

// Each fact is one line; a fact that can't be read ends the listing.
ContentResult<std::vector<std::string>> describe_content(const qm::content::Content& content)
{
    std::vector<std::string> lines;
    TRY_ASSIGN(const auto manifest_source, qm::content::read_content_text(content, "manifest.kdl"));
    TRY_ASSIGN(const auto manifest, qm::content::parse_manifest(manifest_source));
    lines.push_back("identity: " + qm::content::hex_text(qm::content::manifest_identity(manifest)));

    TRY_ASSIGN(const auto items_source, qm::content::read_content_text(content, "items.kdl"));
    TRY_ASSIGN(const auto items, qm::content::parse_items(items_source));
    TRY_ASSIGN(const auto appearances_source, qm::content::read_content_text(content, "appearances.kdl"));
    TRY_ASSIGN(const auto appearances, qm::content::parse_appearances(appearances_source));
    TRY_ASSIGN(const auto client_source, qm::content::read_content_text(content, "client.kdl"));
    TRY_ASSIGN(const auto client, qm::content::parse_client_info(client_source));
    const auto defined = std::count_if(items.types.begin(), items.types.end(), [](const auto& type) { return type.has_value(); });
    lines.push_back("object types: " + std::to_string(defined));
    lines.push_back("outfits: " + std::to_string(appearances.outfits.size()));
    lines.push_back("effects: " + std::to_string(appearances.effects.size()));
    lines.push_back("missiles: " + std::to_string(appearances.missiles.size()));
    lines.push_back("sprites: " + std::to_string(client.sprite_count));
    return lines;
}

int run_content_info(qmtool::Arguments arguments)
{
    if (arguments.size() != 1)
        return qmtool::usage_error("content-info");
    const auto content = qm::content::open_content(std::string(arguments[0]));
    if (!content) {
        std::fprintf(stderr, "%s\n", qm::content::describe_content_error(content.error()).c_str());
        return 1;
    }
    const auto lines = describe_content(*content);
    if (!lines) {
        std::fprintf(stderr, "%s\n", qm::content::describe_content_error(lines.error()).c_str());
        return 1;
    }
    for (const std::string& line : *lines)
        std::printf("%s\n", line.c_str());
    return 0;
}

const bool registered_content_info = qmtool::register_command({ "content-info", "PATH",
    "print a content directory's or pack's identity and what it defines", run_content_info });

} // namespace
