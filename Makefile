# make run: install what is missing, build, start Tidewren.
# make test: install what is missing, build, run every test, and replay each
#            fuzz target's seed corpus under ASan and UBSan.
# make fuzz: fuzz each target for FUZZ_SECONDS (default 180) seconds.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# The fuzzing build: clang, in a folder of its own; the build above stays gcc.
FUZZ_BUILD_DIR ?= $(BUILD_DIR)-fuzz
FUZZ_SECONDS ?= 180
# Clones in other folders (CI) reuse the compiler cache.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: run test deps build fuzz fuzz-build

run: build
	$(BUILD_DIR)/src/app/tidewren

test: build fuzz-build
	cd $(BUILD_DIR) && ctest --output-on-failure --timeout 600 -j $(JOBS)
	cd $(FUZZ_BUILD_DIR) && ctest --output-on-failure --timeout 600 -j $(JOBS) -L fuzz

fuzz: fuzz-build
	tests/fuzz/run $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

deps:
	@BUILD_DIR=$(BUILD_DIR) scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Only the fuzz targets and the libraries they link are built here.
fuzz-build: deps
	cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_CXX_COMPILER=clang++-14 -DTW_FUZZ=ON -DTW_WERROR=OFF
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target fuzz
