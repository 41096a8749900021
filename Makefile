# make run   installs what is missing, builds and launches Zelto
# make test  installs what is missing, builds and runs the whole test suite
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELTO_WERROR=ON

.PHONY: run test deps configure build bench clean

deps:
	@./scripts/deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/zelto

test: build
	./scripts/test-env.sh ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: deps
	@cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELTO_BUILD_BENCH=ON -DZELTO_BUILD_TESTS=ON >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	./scripts/test-env.sh ./scripts/run-benchmarks.sh $(BUILD)-bench

clean:
	rm -rf $(BUILD) $(BUILD)-bench
