// Throughput of the BLAKE3 digest over a large buffer and over the small
// texts the manifest and identity use.

#include "content/blake3.h"

#include <chrono>
#include <cstdio>
#include <vector>

int main()
{
    std::vector<uint8_t> bytes(64 << 20);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 2654435761u >> 24);
    qm::content::Blake3Digest digest {};
    const auto start = std::chrono::steady_clock::now();
    const int rounds = 4;
    for (int round = 0; round < rounds; ++round)
        digest = qm::content::blake3(bytes);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("blake3 64 MiB: %.0f MiB/s (first byte %02x)\n", rounds * 64 / seconds, digest[0]);

    const auto small_start = std::chrono::steady_clock::now();
    const int small_rounds = 200000;
    for (int round = 0; round < small_rounds; ++round)
        digest = qm::content::blake3(std::span(bytes).first(200));
    const double small_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - small_start).count();
    std::printf("blake3 200 bytes: %.0f ns each (first byte %02x)\n", small_seconds / small_rounds * 1e9, digest[0]);
    return 0;
}
