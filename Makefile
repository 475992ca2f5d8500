# zelk — top-level commands. `make run` and `make test` are all a newcomer needs.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# Compiler cache entries are shared between clones of the project.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

# Sanitizer and fuzzing builds live beside the normal one; they never build the
# UI or the benchmarks.
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
# The short fuzz pass of `make test`.
FUZZ_TEST_SECONDS ?= 20
SANITIZER_FLAGS = -DZELK_BUILD_UI=OFF -DZELK_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug

.PHONY: deps configure build test test-cpp test-ui test-e2e test-window run bench demo install package clean \
	test-sanitize test-tsan fuzz fuzz-build test-fuzz bridge-methods

deps:
	@scripts/install-deps.sh

configure:
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) > /dev/null

build: deps configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build test-cpp test-sanitize test-fuzz test-ui test-e2e test-window

# Writes the page's TypeScript that follows from the backend's tables: the
# bound methods and their results (frontend/src/bridge/methods.ts,
# results.ts), the mirrors of the stored records (frontend/src/models/session.ts,
# timeline.ts), the codes of faults and problems (bridge/codes.ts) and the
# names of the events (bridge/eventNames.ts), after one of those tables changed.
# Only the generator is built (not the UI, whose sources it writes).
bridge-methods: deps configure
	@cmake --build $(BUILD_DIR) --target zelk_page_types -j $(JOBS)
	@$(BUILD_DIR)/app/zelk_page_types frontend/src

test-cpp:
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

test-ui:
	@if [ -f frontend/package.json ]; then scripts/test-ui.sh; fi

test-e2e:
	@if [ -d e2e ] && ls e2e/*.test.ts >/dev/null 2>&1; then scripts/test-e2e.sh $(BUILD_DIR); fi

test-window:
	@if [ -x scripts/test-window.sh ]; then scripts/test-window.sh $(BUILD_DIR); fi

# The backend, unit and integration suites under AddressSanitizer and
# UndefinedBehaviorSanitizer. The slow suites (the load test, the long
# rendering journeys) run in the normal build only. The sanitizer builds leave
# the web UI out (SANITIZER_FLAGS), so the tests of the embedded UI files run in
# the normal build only too.
UI_FILE_TESTS = UiFilesAreServedInTheStoredForm
test-sanitize: deps
	@cmake -S . -B $(ASAN_DIR) -G Ninja -DZELK_SANITIZE=ON $(SANITIZER_FLAGS) > /dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	@scripts/test-sanitized.sh $(ASAN_DIR) -LE slow -E '$(UI_FILE_TESTS)'

# The concurrency suites under ThreadSanitizer; only their programs are built.
TSAN_TARGETS = zelk zelk_event_hub_test zelk_bridge_test zelk_bridge_abuse_test zelk_load_test
TSAN_TESTS = ^(EventHubTest|BridgeTest|BridgeAbuseTest|LoadTest)\.
test-tsan: deps
	@cmake -S . -B $(TSAN_DIR) -G Ninja -DZELK_TSAN=ON $(SANITIZER_FLAGS) > /dev/null
	@cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_TARGETS)
	@scripts/test-sanitized.sh $(TSAN_DIR) -R '$(TSAN_TESTS)' -E '$(UI_FILE_TESTS)'

fuzz-build: deps
	@cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
		-DZELK_FUZZ=ON -DZELK_BUILD_UI=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
	@cmake --build $(FUZZ_DIR) --target zelk_fuzzers -j $(JOBS)

# Each fuzzer for FUZZ_SECONDS (FUZZ=name runs one).
fuzz: fuzz-build
	@scripts/fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ)

test-fuzz: fuzz-build
	@scripts/fuzz.sh $(FUZZ_DIR) $(FUZZ_TEST_SECONDS) $(FUZZ)

run: build
	@scripts/run.sh $(BUILD_DIR)

bench: build
	@if [ -x $(BUILD_DIR)/bench/zelk_bench ]; then $(BUILD_DIR)/bench/zelk_bench; fi

# Creates the demo project in the data folder and renders it to zelk-demo.mp4.
demo: build
	@$(BUILD_DIR)/zelk --demo zelk-demo.mp4

PREFIX ?= /usr/local
# Installs zelk, its desktop entry and icons under PREFIX.
install: build
	@cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# Builds a Debian package (build/zelk_VERSION_ARCH.deb).
# The desktop entry and the AppStream metadata are checked first; the program
# in the package is stripped, its debug information goes to zelk-dbgsym.
package: build
	@desktop-file-validate packaging/org.zelk.zelk.desktop
	@appstreamcli validate --no-net --pedantic packaging/org.zelk.zelk.metainfo.xml
	@cd $(BUILD_DIR) && cpack -G DEB
	@ls -l $(BUILD_DIR)/*.deb $(BUILD_DIR)/*.ddeb 2>/dev/null || true

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(FUZZ_DIR)
