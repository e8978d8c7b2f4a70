# The two commands that do everything on a fresh Debian 12 machine:
#   make run    installs what is missing, builds, and starts the program in the practice world
#   make test   installs what is missing, builds, and runs every test

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: run test deps configure build test-asan test-tsan fuzz fuzz-run fuzz-seeds bench clean

# The program against the practice world, a small game server on this machine.
run: build
	scripts/run-practice.sh $(BUILD) $(ARGS)

test: build
	scripts/run-tests.sh $(BUILD) $(JOBS)

deps:
	scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON -DQM_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	scripts/run-tests.sh build-asan $(JOBS)

# The threaded libraries' tests under ThreadSanitizer: the protocol (the
# channel, the TLS stream and its session loop), the client (the network
# thread) and the renderer (the drawing pool). Reports inside the system's
# uninstrumented libraries (Mesa's software GL, the X connection) are
# suppressed by scripts/tsan.supp; any other report fails its test. Every
# library's tests run, and the run fails when any of them failed. The
# instrumented program runs several times slower, so the window tests wait
# TSAN_TIME_SCALE times longer for what they look for.
TSAN_LIBRARIES ?= protocol client render
TSAN_TIME_SCALE ?= 6
test-tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_TSAN=ON -DQM_BENCH=OFF
	cmake --build build-tsan -j $(JOBS) --target $(patsubst %,qm_%_tests,$(subst client-state,state,$(TSAN_LIBRARIES)))
	@failed=""; for library in $(TSAN_LIBRARIES); do \
	  echo "== $$library"; \
	  QM_TEST_TIME_SCALE=$(TSAN_TIME_SCALE) \
	  TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/scripts/tsan.supp $${TSAN_OPTIONS:-}" \
	    scripts/run-tests.sh build-tsan/$$library $(JOBS) || failed="$$failed $$library"; \
	done; \
	if [ -n "$$failed" ]; then echo "ThreadSanitizer runs failed:$$failed"; exit 1; fi

# libFuzzer targets, built with clang; run them from build-fuzz/bin.
fuzz:
	scripts/install-deps.sh fuzz
	CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS)

# Runs every fuzz target for FUZZ_SECONDS, FUZZ_JOBS at a time, each from
# its seeds in <library>/fuzz/seeds/ (read only) and a corpus of its own in
# build-fuzz/corpus/; crashes are saved in build-fuzz/crashes/.
FUZZ_SECONDS ?= 300
FUZZ_JOBS ?= 4
fuzz-run: fuzz
	@mkdir -p build-fuzz/crashes
	@for seeds in */fuzz/seeds/*/; do echo $$seeds; done | xargs -P $(FUZZ_JOBS) -I{} sh -c '\
	  target=$$(basename {}); mkdir -p build-fuzz/corpus/$$target; \
	  build-fuzz/bin/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -print_final_stats=1 \
	    -artifact_prefix=build-fuzz/crashes/$$target- build-fuzz/corpus/$$target {} \
	    > build-fuzz/$$target.log 2>&1 && echo "$$target: clean" || echo "$$target: FAILED (build-fuzz/$$target.log)"'

# Writes the fuzz targets' seeds again from our encoders and the generated
# content (after a change of the wire or of a file format).
fuzz-seeds: build
	./$(BUILD)/bin/make-fuzz-seeds $(BUILD)/content .

bench: build
	@for program in $(BUILD)/bin/bench_*; do echo "== $$program"; $$program; done

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz
