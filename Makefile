# The two commands of the README. Both install missing packages first.
# `make test SANITIZE=1` runs the tests under AddressSanitizer and UndefinedBehaviorSanitizer in a
# build folder of its own; `make fuzz` builds every fuzz target with clang and runs each for
# FUZZ_SECONDS (CI runs it for a few seconds after the tests).
SANITIZE ?=
ifeq ($(SANITIZE),1)
BUILD ?= build-sanitize
# Unoptimised: the instrumented objects compile several times faster, and every report points
# at the exact line.
CONFIGURE_FLAGS = -DMIRL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
# A report in any try of any test fails the run, also when the test's second try passed.
CTEST = $(CURDIR)/scripts/sanitizer-reports sanitizer-reports ctest
else
CTEST = ctest
BUILD ?= build
CONFIGURE_FLAGS =
endif
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
# More ctest options, e.g. CTEST_ARGS="--repeat until-pass:2".
CTEST_ARGS ?=
# One layer's tests only (core, platform, web or gui): `make test SANITIZE=1 LAYER=core` builds
# what they need and runs them, as CI does.
LAYER ?=
ifneq ($(LAYER),)
BUILD_TARGET = --target mirl_$(LAYER)_tests
CTEST_LAYER = -L '^$(LAYER)$$'
endif
# With test-in-turn: only these folders of the layer (`AREAS="start ai"`), and of their entries
# only the suites that SUITES matches (a ctest regular expression over the suite's name).
AREAS ?=
SUITES ?=

.PHONY: run test test-in-turn bench build configure clean fuzz

run: build
	./$(BUILD)/mirl

test: build
	cd $(BUILD) && $(CTEST) --output-on-failure -j $(JOBS) $(CTEST_LAYER) $(CTEST_ARGS)

# One layer's test programs built, run and removed one folder at a time (`make test-in-turn
# SANITIZE=1 LAYER=core`, as CI does): an instrumented program links the whole layer (about
# 400 MB), so the core's 29 together (12 GB) would not fit beside the rest of a CI machine's disk.
test-in-turn: configure
	@if [ -z "$(AREAS)" ] && [ "$(LAYER)" = core ]; then \
		cd $(BUILD) && $(CTEST) --output-on-failure $(CTEST_LAYER) -R '^(layering|sanitizer_reports)$$' $(CTEST_ARGS); fi
	@set -e; for folder in $(if $(AREAS),$(foreach area,$(AREAS),tests/$(LAYER)/$(area)/),tests/$(LAYER)/*/); do \
		area=$$(basename $$folder); \
		find $$folder -name '*.cpp' | grep -q . || continue; \
		program=$(LAYER)_$${area}_tests; \
		cmake --build $(BUILD) -j $(JOBS) --target $$program; \
		(cd $(BUILD) && $(CTEST) --output-on-failure --no-tests=error -j $(JOBS) \
			-R "^$(LAYER)/$$area/$(if $(SUITES),($(SUITES))(/|$$))" $(CTEST_ARGS)); \
		rm -f $(BUILD)/tests/$$program; \
	done

bench: configure
	cmake -S . -B $(BUILD) -DMIRL_BENCH=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target mirl_bench
	./$(BUILD)/bench/mirl_bench

build: configure
	cmake --build $(BUILD) -j $(JOBS) $(BUILD_TARGET)

configure:
	@scripts/bootstrap
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja $(CONFIGURE_FLAGS) >/dev/null

fuzz:
	@scripts/bootstrap fuzz
	@test -f $(FUZZ_BUILD)/build.ninja || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja \
		-DMIRL_FUZZ=ON -DMIRL_TESTS=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target mirl_fuzz
	scripts/fuzz $(FUZZ_BUILD)/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
