# make run: install what is missing, build, start Tidewren.
# make test: install what is missing, build what the tests need, run every
#            test, and replay each fuzz target's seed corpus under ASan and UBSan.
# make sanitize: run the unit and screen tests under ASan and UBSan.
# make build: build everything, the benchmarks (make bench) included.
# make install: build the programs and install them under PREFIX (default
#            /usr/local), staged under DESTDIR when it is set.
# make fuzz: fuzz each target for FUZZ_SECONDS (default 180) seconds.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# The sanitizer build: clang, AddressSanitizer and UBSan, the fuzz targets and
# the unit and screen tests, in a folder of its own; the build above stays gcc.
FUZZ_BUILD_DIR ?= $(BUILD_DIR)-fuzz
FUZZ_SECONDS ?= 180
PREFIX ?= /usr/local
# Clones in other folders (CI) reuse the compiler cache.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: run test deps configure build check bench install fuzz fuzz-configure fuzz-build sanitize sanitize-check

run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tidewren
	$(BUILD_DIR)/src/app/tidewren

# The tests wait on peers and on the web engine's own processes much of
# their time: ctest runs half as many again as there are cores, and at least
# six at once, so that a small machine's cores are kept busy. Each test
# process has its own time limit (TW_TEST_TIME_LIMIT in CMakeLists.txt);
# --timeout is the fuzz corpora's.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 3 / 2 > 6 ? $(JOBS) * 3 / 2 : 6 )))

test: check fuzz-build
	cd $(BUILD_DIR) && ctest --output-on-failure --timeout 600 -j $(TEST_JOBS)
	cd $(FUZZ_BUILD_DIR) && ctest --output-on-failure --timeout 600 -j $(TEST_JOBS) -L fuzz

# Qt WebEngine's own code frees some objects with a sized delete of another
# type; that check is off only for the tests labelled web, which show web views.
SANITIZE_OPTIONS := detect_leaks=0:allocator_may_return_null=1
sanitize: sanitize-check
	cd $(FUZZ_BUILD_DIR) && ASAN_OPTIONS=$(SANITIZE_OPTIONS) UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(TEST_JOBS) -L '^(unit|screen)$$' -LE '^web$$'
	cd $(FUZZ_BUILD_DIR) && ASAN_OPTIONS=$(SANITIZE_OPTIONS):new_delete_type_mismatch=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(TEST_JOBS) -L '^(unit|screen)$$' -L '^web$$'

fuzz: fuzz-build
	tests/fuzz/run $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

deps:
	@BUILD_DIR=$(BUILD_DIR) scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The test executables and the programs they run.
check: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target check

bench: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tidewren_bench

install: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target programs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

fuzz-configure: deps
	cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_CXX_COMPILER=clang++-14 -DTW_FUZZ=ON

# Only the fuzz targets and the libraries they link.
fuzz-build: fuzz-configure
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target fuzz

sanitize-check: fuzz-configure
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target check
