# Two entry points for a fresh Debian machine: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DEMO_HOME ?= $(CURDIR)/$(BUILD_DIR)/demo/home
# Seconds each fuzzer runs for in `make fuzz`.
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build run test test-sanitize tidy bench soak fuzz clean install package screenshots

all: build

# The package check and the configure step run only when something they
# depend on changed: a stamp records a successful check, and once the build
# tree exists `cmake --build` reconfigures by itself when a CMakeLists.txt
# changes. `make deps` checks the packages again whatever the stamp says.
DEPS_STAMP := $(BUILD_DIR)/.packages-checked

deps:
	bash scripts/install-deps.sh
	mkdir -p $(BUILD_DIR) && touch $(DEPS_STAMP)

$(DEPS_STAMP): scripts/install-deps.sh
	bash scripts/install-deps.sh
	mkdir -p $(BUILD_DIR) && touch $@

$(BUILD_DIR)/CMakeCache.txt: $(DEPS_STAMP)
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

configure: $(BUILD_DIR)/CMakeCache.txt

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/src/app/tambrix-server $(DEMO_HOME)

# Every test runs once; those that listen to a JACK dummy server (label
# "jack") depend on its timing and get two more tries if they fail
# (scripts/run-tests.sh says why). A flaky test of anything else shows.
test: build
	bash scripts/run-tests.sh $(BUILD_DIR) $(JOBS)

# clang-tidy over src/ and tools/ with the checks of .clang-tidy; any
# finding fails.
tidy: build
	bash scripts/run-clang-tidy.sh $(BUILD_DIR) $(JOBS)

# The whole suite once more, built in a Debug tree of its own with the address
# (leaks included) and undefined-behaviour sanitizers; the first report of
# either ends the test that made it.
SANITIZE_DIR ?= $(BUILD_DIR)-asan
test-sanitize: $(DEPS_STAMP)
	test -f $(SANITIZE_DIR)/CMakeCache.txt || \
	  cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Debug -DTAMBRIX_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 bash scripts/run-tests.sh $(SANITIZE_DIR) $(JOBS)

# docs/screenshots: the pad page on the demo kit at six screen sizes, in
# headless Chromium (python3-selenium, chromium, chromium-driver).
screenshots: build
	/usr/bin/python3 scripts/page-screenshots.py $(BUILD_DIR)/src/app/tambrix-server $(DEMO_HOME) docs/screenshots

# The Debian package (build/tambrix_*.deb); `sudo apt install ./build/tambrix_*.deb` installs it.
package: build
	cd $(BUILD_DIR) && cpack -G DEB

# Into PREFIX (default /usr/local), or a staging root with DESTDIR=...
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# The page bench floods for 60 s by default; make bench keeps it short.
PAGE_BENCH_ARGS ?= --flood-seconds 10

bench: $(DEPS_STAMP)
	bash scripts/install-deps.sh --bench
	cmake -S . -B $(BUILD_DIR)-bench -DCMAKE_BUILD_TYPE=Release -DTAMBRIX_BUILD_BENCHMARKS=ON -DTAMBRIX_BUILD_TESTS=OFF
	cmake --build $(BUILD_DIR)-bench -j $(JOBS)
	$(BUILD_DIR)-bench/bench/tambrix-bench
	$(BUILD_DIR)-bench/bench/tambrix-web-latency
	$(BUILD_DIR)-bench/bench/tambrix-press-latency
	$(BUILD_DIR)-bench/bench/tambrix-reload-bench
	$(BUILD_DIR)-bench/bench/tambrix-page-switch
	$(BUILD_DIR)-bench/bench/tambrix-page-bench $(PAGE_BENCH_ARGS)
	$(BUILD_DIR)-bench/bench/tambrix-switch-bench

# The libFuzzer targets, built by clang with the sanitizers in a build tree of
# their own, each run for FUZZ_SECONDS (fuzz/run.sh prints the figures).
fuzz:
	bash scripts/install-deps.sh --fuzz
	cmake -S . -B $(BUILD_DIR)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DTAMBRIX_BUILD_FUZZERS=ON -DTAMBRIX_BUILD_TESTS=OFF
	cmake --build $(BUILD_DIR)-fuzz -j $(JOBS)
	bash fuzz/run.sh $(BUILD_DIR)-fuzz $(FUZZ_SECONDS)

# Ten minutes of presses on the real server over JACK; SOAK_ARGS="--seconds 60" shortens it.
soak: $(DEPS_STAMP)
	cmake -S . -B $(BUILD_DIR)-bench -DCMAKE_BUILD_TYPE=Release -DTAMBRIX_BUILD_BENCHMARKS=ON -DTAMBRIX_BUILD_TESTS=OFF
	cmake --build $(BUILD_DIR)-bench -j $(JOBS) --target tambrix-soak
	$(BUILD_DIR)-bench/bench/tambrix-soak $(SOAK_ARGS)

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-bench $(BUILD_DIR)-fuzz $(SANITIZE_DIR)
