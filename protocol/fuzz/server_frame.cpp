// Feeds arbitrary bytes to the server-frame decoder (with a small
// dictionary, so that compressed payloads are tried too) and to the hello
// reply decoder, as a peer would send them.

#include "protocol/frames.h"
#include "protocol/session.h"

#include <cstdlib>

using namespace qm::protocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const SharedDictionary dictionary = new_dictionary({ 'q', 'u', 'i', 'l', 'l', 'm', 'e', 'r', 'e', 0, 1, 2, 3 });
    const std::span<const uint8_t> body(data, size);
    auto with_dictionary = decode_frame(body, dictionary.get());
    auto without = decode_frame(body, nullptr);
    // A plain frame reads the same whether or not a dictionary is at hand.
    if (without && (!with_dictionary || *with_dictionary != *without))
        std::abort();
    (void)decode_hello_reply(body);
    return 0;
}
