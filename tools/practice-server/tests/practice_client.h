#pragma once
// The client's own network side set up for a practice server started by a
// test: its address, the authority it trusts and the content identity and
// wire dictionary it shares with the server.

#include "client/net/native.h"
#include "content/format/manifest.h"
#include "content/store.h"
#include "protocol/frames.h"
#include "protocol/tls.h"

#include "tools/practice-server/tests/running_server.h"
#include "tools/practice-server/tests/support.h"

#include <gtest/gtest.h>

namespace qm::practice::testing {

inline client::ConnectionSettings client_settings(const RunningServer& running)
{
    client::ConnectionSettings settings;
    settings.host = "127.0.0.1";
    settings.port = running.port;
    auto tls = protocol::tls_config_from_file(running.state / "ca.pem");
    EXPECT_TRUE(tls) << (tls ? "" : tls.error().text());
    if (tls)
        settings.tls = client::ready_tls_config(*tls);
    // The client's content is the server's: same identity, same dictionary.
    const auto content = content::open_content(generated_content());
    EXPECT_TRUE(content);
    if (!content)
        return settings;
    const auto manifest_source = content::read_content_text(*content, "manifest.kdl");
    EXPECT_TRUE(manifest_source);
    if (manifest_source) {
        const auto manifest = content::parse_manifest(*manifest_source);
        EXPECT_TRUE(manifest);
        if (manifest)
            settings.identity = content::manifest_identity(*manifest);
    }
    const auto dictionary = content::read_content_file(*content, "wire.dict");
    EXPECT_TRUE(dictionary);
    if (dictionary)
        settings.dictionary = protocol::new_dictionary({ dictionary->bytes().begin(), dictionary->bytes().end() });
    return settings;
}

} // namespace qm::practice::testing
