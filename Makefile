# make run   installs what is missing, builds and launches Zelto
# make test  installs what is missing, builds and runs the whole test suite
# make sanitize  the whole suite again, built with AddressSanitizer (leak detection
#                on) and UndefinedBehaviorSanitizer in $(BUILD)-sanitize
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELTO_WERROR=ON

.PHONY: run test deps configure build bench sanitize clean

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

# The options known to work on Debian 12 (strstr left uninstrumented); a report
# of either sanitizer fails its test. Leak suppressions name third-party
# libraries only (scripts/lsan.supp).
SANITIZE_ENV = ASAN_OPTIONS=intercept_strstr=0:detect_leaks=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
CCACHE := $(shell command -v ccache 2>/dev/null)

sanitize: deps
	@cmake -S . -B $(BUILD)-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELTO_WERROR=ON \
		-DZELTO_SANITIZE=ON $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE)) >/dev/null
	@cmake --build $(BUILD)-sanitize -j $(JOBS)
	$(SANITIZE_ENV) ./scripts/test-env.sh ctest --test-dir $(BUILD)-sanitize --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-sanitize
