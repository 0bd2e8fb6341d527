# The two commands of the README. Both install missing packages first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test bench build configure clean

run: build
	./$(BUILD)/mirl

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: configure
	cmake -S . -B $(BUILD) -DMIRL_BENCH=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target mirl_bench
	./$(BUILD)/bench/mirl_bench

build: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@scripts/bootstrap
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja >/dev/null

clean:
	rm -rf $(BUILD)
