// Throughput of the BLAKE3 digest over a large buffer and over the small
// texts the manifest and identity use, for every kernel this processor
// runs (the fastest is what the program uses).

#include "content/blake3.h"

#include <chrono>
#include <cstdio>
#include <vector>

int main()
{
    using qm::content::Blake3Kernel;
    std::vector<uint8_t> bytes(64 << 20);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 2654435761u >> 24);
    const auto digest_of = [](Blake3Kernel kernel, std::span<const uint8_t> input) {
        qm::content::Blake3Hasher hasher(kernel);
        hasher.update(input);
        return hasher.finalize();
    };
    std::printf("fastest kernel here: %s\n", qm::content::blake3_kernel_name(qm::content::fastest_blake3_kernel()).data());
    for (const Blake3Kernel kernel : qm::content::blake3_kernels) {
        if (!qm::content::blake3_kernel_runs_here(kernel))
            continue;
        const char* name = qm::content::blake3_kernel_name(kernel).data();
        qm::content::Blake3Digest digest {};
        // The best of several rounds, so that a busy machine's pauses count less.
        double best_seconds = 1e9;
        for (int round = 0; round < 6; ++round) {
            const auto start = std::chrono::steady_clock::now();
            digest = digest_of(kernel, bytes);
            best_seconds = std::min(best_seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::printf("blake3 %-8s 64 MiB: %.0f MiB/s (first byte %02x)\n", name, 64 / best_seconds, digest[0]);

        const auto small_start = std::chrono::steady_clock::now();
        const int small_rounds = 200000;
        for (int round = 0; round < small_rounds; ++round)
            digest = digest_of(kernel, std::span(bytes).first(200));
        const double small_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - small_start).count();
        std::printf("blake3 %-8s 200 bytes: %.0f ns each (first byte %02x)\n", name, small_seconds / small_rounds * 1e9, digest[0]);
    }
    return 0;
}
