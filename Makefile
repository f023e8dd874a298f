# make run: install what is missing, build, start Tidewren.
# make test: install what is missing, build, run every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Clones in other folders (CI) reuse the compiler cache.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: run test deps build

run: build
	$(BUILD_DIR)/src/app/tidewren

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure --timeout 600 -j $(JOBS)

deps:
	@BUILD_DIR=$(BUILD_DIR) scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j $(JOBS)
