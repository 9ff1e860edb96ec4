# The two commands of the README, plus benchmarks and fuzzing.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all configure build programs test demo bench fuzz format clean check-tools \
	install uninstall package install-build

all: build

check-tools:
	@command -v cmake >/dev/null || { echo "cmake is missing: apt-get install cmake"; exit 1; }
	@command -v c++ >/dev/null || { echo "a C++ compiler is missing: apt-get install g++"; exit 1; }
	@test -f /usr/include/gtest/gtest.h || { echo "GoogleTest is missing: apt-get install libgtest-dev libgmock-dev"; exit 1; }
	@test -f /usr/include/archive.h || { echo "libarchive is missing: apt-get install libarchive-dev"; exit 1; }

PROGRAMS = pelm rollcall msgdump
# The fuzz targets `make fuzz` builds and runs, FUZZ_SECONDS (60) each.
FUZZ_TARGETS ?= address_fuzz config_fuzz convert_fuzz generate_fuzz msg_read_fuzz

configure: check-tools
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# Everything: the programs and the tests.
build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Every test; the skipped ones are listed at the end with their reasons.
test: build
	./testing/run_ctest.sh $(BUILD) $(JOBS)

# Only the three programs: a first look does not wait for the tests to compile.
programs: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

demo: programs
	./demo/run.sh $(BUILD)

# The benchmark programs and the three programs, without the tests.
bench:
	@command -v cmake >/dev/null || { echo "cmake is missing: apt-get install cmake"; exit 1; }
	@test -f /usr/include/benchmark/benchmark.h || { echo "Google Benchmark is missing: apt-get install libbenchmark-dev"; exit 1; }
	@test -f /usr/include/archive.h || { echo "libarchive is missing: apt-get install libarchive-dev"; exit 1; }
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPELLMOR_BENCH=ON -DPELLMOR_TESTS=OFF >/dev/null
	cmake --build build-bench -j $(JOBS)
	./bench/run.sh build-bench

fuzz:
	@command -v clang++ >/dev/null || { echo "clang is missing: apt-get install clang libclang-rt-14-dev"; exit 1; }
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLMOR_FUZZ=ON -DPELLMOR_TESTS=OFF >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	./fuzz/run.sh build-fuzz $(FUZZ_TARGETS)

# Installing: a Release build of the three programs alone (no GoogleTest needed), placed
# below PREFIX (and DESTDIR, for staging) by cmake --install; see packaging/.
PREFIX ?= /usr/local
INSTALL_BUILD ?= build-install

install-build:
	@command -v cmake >/dev/null || { echo "cmake is missing: apt-get install cmake"; exit 1; }
	@command -v c++ >/dev/null || { echo "a C++ compiler is missing: apt-get install g++"; exit 1; }
	@test -f /usr/include/archive.h || { echo "libarchive is missing: apt-get install libarchive-dev"; exit 1; }
	cmake -S . -B $(INSTALL_BUILD) -DCMAKE_BUILD_TYPE=Release -DPELLMOR_TESTS=OFF >/dev/null
	cmake --build $(INSTALL_BUILD) -j $(JOBS) --target $(PROGRAMS)

install: install-build
	DESTDIR="$(DESTDIR)" cmake --install $(INSTALL_BUILD) --prefix "$(PREFIX)"

uninstall:
	@command -v cmake >/dev/null || { echo "cmake is missing: apt-get install cmake"; exit 1; }
	cmake -S . -B $(INSTALL_BUILD) -DCMAKE_BUILD_TYPE=Release -DPELLMOR_TESTS=OFF >/dev/null
	DESTDIR="$(DESTDIR)" cmake -DPREFIX="$(PREFIX)" -P $(INSTALL_BUILD)/pellmor_uninstall.cmake

# The Debian package pellmor_VERSION_ARCH.deb, in $(INSTALL_BUILD)/.
package: install-build
	@command -v dpkg-deb >/dev/null || { echo "dpkg-deb is missing: apt-get install dpkg"; exit 1; }
	cd $(INSTALL_BUILD) && cpack -G DEB
	@ls $(INSTALL_BUILD)/pellmor_*.deb

format:
	git ls-files '*.cc' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) build-bench build-fuzz build-asan $(INSTALL_BUILD)
