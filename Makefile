# Front door for a new user: `make run` starts talvek-mp on the console, `make test` builds
# everything and runs the whole test suite. CMake does the real work in build/ (and build-asan/).
JOBS ?= $(shell nproc 2>/dev/null || echo 4)
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
TSAN_DIR ?= $(CURDIR)/build-tsan
WIN32_DIR ?= $(CURDIR)/build-win32
WIN32_TOOLCHAIN = $(CURDIR)/cmake/windows-i686.cmake
WIN32_PREFIX = $(WIN32_DIR)/wine
WINE_ENV = env WINEPREFIX=$(WIN32_PREFIX) WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=

.PHONY: all build run test test-asan test-tsan test-slow bench bench-parallel perft-bench clean check-tools \
	check-windows-tools plugin-windows test-windows match

all: build

check-tools:
	@missing=""; \
	command -v cmake >/dev/null 2>&1 || missing="$$missing cmake"; \
	command -v g++ >/dev/null 2>&1 || missing="$$missing g++"; \
	command -v make >/dev/null 2>&1 || missing="$$missing make"; \
	[ -f /usr/include/gtest/gtest.h ] || [ -f /usr/local/include/gtest/gtest.h ] || missing="$$missing libgtest-dev"; \
	if [ -n "$$missing" ]; then \
	  echo "Talvek needs these Debian packages, which are missing:$$missing"; \
	  echo "Install them with:  sudo apt-get install$$missing   (optional: libbenchmark-dev for make bench)"; \
	  exit 1; \
	fi

build: check-tools
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/programs/talvek-mp

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) -LE slow

# Deep perft counts and other long checks; not part of `make test`.
test-slow: build
	TALVEK_SLOW_TESTS=1 ./$(BUILD_DIR)/tests/talvek_tests --gtest_filter='Slow*'

test-asan: check-tools
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVEK_SANITIZE=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS) -LE slow

# The four-thread tests (parallel search, shared tables, table cache), the plug-in driven by the
# test host (searches on up to four processors, stop and ponder hit from another host thread) and
# talvek-mp with four threads on two processors under an interface's input (games with pondering and
# interruptions, lines sent while a search stops) under ThreadSanitizer.
test-tsan: check-tools
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
	  -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=thread
	cmake --build $(TSAN_DIR) -j $(JOBS) --target talvek_tests_mp talvek-plugin talvek_plugin_host_tests \
	  talvek-mp talvek_e2e
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" $(TSAN_DIR)/tests/talvek_tests_mp
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" $(TSAN_DIR)/tests/plugin/talvek_plugin_host_tests
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" $(TSAN_DIR)/tests/e2e/talvek_e2e \
	  --gtest_filter='ThreadedInput.*:PonderReferee.FourThreads*'

# The plug-in as its host loads it: a 32-bit Windows library, cross-built with mingw-w64.
check-windows-tools:
	@missing=""; \
	command -v cmake >/dev/null 2>&1 || missing="$$missing cmake"; \
	command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 || missing="$$missing g++-mingw-w64-i686"; \
	command -v i686-w64-mingw32-windres >/dev/null 2>&1 || missing="$$missing binutils-mingw-w64-i686"; \
	if [ -n "$$missing" ]; then \
	  echo "The Windows plug-in needs these Debian packages, which are missing:$$missing"; \
	  echo "Install them with:  sudo apt-get install$$missing"; \
	  exit 1; \
	fi

plugin-windows: check-windows-tools
	cmake -S . -B $(WIN32_DIR) -DCMAKE_TOOLCHAIN_FILE=$(WIN32_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(WIN32_DIR) -j $(JOBS) --target talvek-plugin
	@echo "Windows plug-in: $(WIN32_DIR)/programs/engines/talvek-plugin.eng"

# The Windows plug-in's host tests (and the Windows platform layer's), run under wine in a wine
# prefix of the build's own.
test-windows: check-windows-tools
	@command -v wine >/dev/null 2>&1 || { echo "make test-windows needs wine: sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install wine wine32:i386"; exit 1; }
	@[ -d /usr/src/googletest/googletest ] || { echo "make test-windows needs GoogleTest's sources: sudo apt-get install googletest"; exit 1; }
	cmake -S . -B $(WIN32_DIR) -DCMAKE_TOOLCHAIN_FILE=$(WIN32_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON
	cmake --build $(WIN32_DIR) -j $(JOBS)
	$(WINE_ENV) wineboot --init
	$(WINE_ENV) wineserver --wait
	cd $(WIN32_DIR) && ctest --output-on-failure -j $(JOBS)
	$(WINE_ENV) wineserver --wait

bench: build
	@if [ -x $(BUILD_DIR)/bench/talvek_bench ]; then ./$(BUILD_DIR)/bench/talvek_bench; \
	else echo "make bench needs libbenchmark-dev (sudo apt-get install libbenchmark-dev)"; exit 1; fi

bench-parallel: build
	@if [ -x $(BUILD_DIR)/bench/talvek_bench_mp ]; then TALVEK_BENCH_DETAIL=1 ./$(BUILD_DIR)/bench/talvek_bench_mp; \
	else echo "make bench-parallel needs libbenchmark-dev (sudo apt-get install libbenchmark-dev)"; exit 1; fi

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(WIN32_DIR)

# Games of talvek-single against xboard engines from Debian's packages, every move refereed by the
# script's own rules module; not part of make test. E.g. make match OPPONENT=gnuchess,phalanx GAMES=40
OPPONENT ?= gnuchess
GAMES ?= 20
TC ?= 40/20
MATCH_JOBS ?= 2
MATCH_PGN ?= match.pgn
MATCH_ARGS ?=
match: build
	@command -v python3 >/dev/null 2>&1 || { echo "make match needs python3 (sudo apt-get install python3)"; exit 1; }
	python3 bench/match.py --engine $(BUILD_DIR)/programs/talvek-single --opponent $(OPPONENT) \
	  --games $(GAMES) --tc $(TC) -j $(MATCH_JOBS) --pgn $(MATCH_PGN) $(MATCH_ARGS)
