# Entry points for a newcomer on Debian 12 (as root):
#   make demo   installs what it needs, then runs the main job on iris
#   make test   installs what it needs, then runs every test
#   make bench  builds and runs the benchmarks
SHELL := /bin/bash
JOBS := $(shell nproc 2>/dev/null || echo 2)
# Passed to the benchmark binary, e.g. BENCH_ARGS=--filter=anneal (see bench/README.md)
BENCH_ARGS ?=
# Passed to bench/smallest_bench.R after the library: a case filter, --quick
SMALLEST_ARGS ?=
# Passed to bench/threads/cluster_bench.R after the library: a cell filter, --smallest
CLUSTER_ARGS ?=
# Seconds `make fuzz` runs the fuzz target.
FUZZ_SECONDS ?= 60
# Fuzzing processes side by side.
FUZZ_JOBS ?= 1

.PHONY: all deps package demo test test-cpp test-asan test-tsan test-r test-exports test-check test-fuzz fuzz bench bench-r bench-threads bench-cluster bench-smallest clean

all: test

deps:
	bash tools/deps.sh

# The source package and a private library holding it, under build-r/.
package: deps
	bash tools/r_package.sh build-r

demo: package
	R_LIBS="$(CURDIR)/build-r/lib" Rscript tools/main_job.R

test: deps
	bash tools/test_all.sh

# Single steps of `make test`.
test-cpp: deps
	bash tools/test_all.sh cpp
test-asan: deps
	bash tools/test_all.sh asan
test-tsan: deps
	bash tools/test_all.sh tsan
test-r: deps
	bash tools/test_all.sh r
test-exports: deps
	bash tools/test_all.sh exports
test-check: deps
	bash tools/test_all.sh check
test-fuzz: deps
	bash tools/test_all.sh fuzz

# The fuzz target over mainfunction (clang, ASan, UBSan) for FUZZ_SECONDS.
fuzz: deps
	FUZZ_JOBS=$(FUZZ_JOBS) bash tools/fuzz.sh $(FUZZ_SECONDS)

bench: deps
	cmake -S . -B build-bench -DDULMET_BENCH=ON -DCMAKE_BUILD_TYPE=Release
	@if ls bench/*.cpp >/dev/null 2>&1; then \
	  cmake --build build-bench -j$(JOBS) --target dulmet_bench && build-bench/dulmet_bench $(BENCH_ARGS); \
	else \
	  echo "bench: no benchmark sources in bench/"; \
	fi

# Through the installed package: the fixed cost of small fits, then
# dulmet_fit() on the continuous sets against ConTree; BENCH_R_ARGS: the
# latter's cap in seconds and a filter, e.g. "10 bank".
BENCH_R_ARGS ?=
bench-r: deps package
	Rscript bench/r/call_cost_bench.R build-r/lib
	Rscript bench/r/continuous_fit_bench.R build-r/lib $(BENCH_R_ARGS)

# Threads against one thread.
bench-threads: deps
	cmake -S . -B build-bench -DDULMET_BENCH=ON -DCMAKE_BUILD_TYPE=Release
	cmake --build build-bench -j$(JOBS) --target dulmet_threads_bench
	build-bench/dulmet_threads_bench $(BENCH_ARGS)

# A 2-worker cluster against one R process, on the installed package.
bench-cluster: deps package
	Rscript bench/threads/cluster_bench.R build-r/lib $(CLUSTER_ARGS)

# smallest = TRUE against smallest = FALSE, fit by fit, on the installed package.
bench-smallest: deps package
	Rscript bench/smallest_bench.R build-r/lib $(SMALLEST_ARGS)

clean:
	rm -rf build build-asan build-tsan build-bench build-r build-fuzz
