# zelk — top-level commands. `make run` and `make test` are all a newcomer needs.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# Compiler cache entries are shared between clones of the project.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

.PHONY: deps configure build test test-cpp test-ui test-e2e test-window run bench demo install package clean

deps:
	@scripts/install-deps.sh

configure:
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) > /dev/null

build: deps configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build test-cpp test-ui test-e2e test-window

test-cpp:
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

test-ui:
	@if [ -f frontend/package.json ]; then scripts/test-ui.sh; fi

test-e2e:
	@if [ -d e2e ] && ls e2e/*.test.ts >/dev/null 2>&1; then scripts/test-e2e.sh $(BUILD_DIR); fi

test-window:
	@if [ -x scripts/test-window.sh ]; then scripts/test-window.sh $(BUILD_DIR); fi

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
package: build
	@cd $(BUILD_DIR) && cpack -G DEB

clean:
	rm -rf $(BUILD_DIR)
