# Front for the CMake build: `make`, `make run`, `make test`, `make bench`, `make web`,
# `make install`, `make uninstall`, `make deb`.
BUILD ?= build/release
DEB_BUILD ?= build/deb
PREFIX ?= /usr/local
DESTDIR ?=
ASAN_BUILD ?= build/asan
FUZZ_BUILD ?= build/fuzz
FUZZ_SECONDS ?= 60
FUZZERS := psf_font command_line
JOBS ?= $(shell nproc)
WASM_BUILD ?= build/wasm
WEB_PAGE ?= build/web
# Emscripten's optimizer needs Debian's acorn module, which a node not built by Debian
# does not look for on its own.
DEBIAN_NODE_MODULES := /usr/share/nodejs

.PHONY: all build programs run install uninstall deb test bench fuzz web deps clean

all: build

# Everything, tests and benchmarks included.
build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Only what playing and installing need: the programs and the XScreenSaver hack, their manual
# pages, completions, icons.
# A new build folder is made without the tests, which need packages that playing does not.
programs:
	test -f $(BUILD)/CMakeCache.txt || \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target intro burn vga_demos_libretro vga-demos

deps:
	tools/install-deps test

run:
	tools/install-deps build
	$(MAKE) --no-print-directory programs
	$(BUILD)/intro

# PREFIX (default /usr/local) and DESTDIR as usual, relative ones taken from the folder make
# runs in; what was installed is listed in $(BUILD)/install_manifest.txt, which `make uninstall`
# removes (given the same DESTDIR). Both reach the recipes through the environment, never
# through a recipe's text, so that a space or a quote in them stays part of the path; the
# uninstall runs its script straight, as a make started below this one would take DESTDIR
# from MAKEFLAGS over the environment.
export PREFIX DESTDIR
absolute_destdir = case "$$DESTDIR" in "" | /*) ;; *) DESTDIR="$$(pwd)/$$DESTDIR" ;; esac;

install:
	tools/install-deps build
	$(MAKE) --no-print-directory programs
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX="$$PREFIX" >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target intro burn vga_demos_libretro vga-demos dist_files
	@$(absolute_destdir) cmake --install $(BUILD) --strip

uninstall:
	@$(absolute_destdir) dist/uninstall.sh $(BUILD)/install_manifest.txt

# $(DEB_BUILD)/vga-demos_VERSION_ARCH.deb, from a build of its own for /usr with the hardening
# flags Debian builds its packages with.
deb: export DEB_BUILD_MAINT_OPTIONS = hardening=+all
deb:
	tools/install-deps deb
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
	  -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" >/dev/null
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB

test: deps build web deb
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Benchmarks of the release build, then the exporters against ffmpeg (bench/exports.sh); not
# part of `make test`.
bench: deps build
	$(BUILD)/bench/benchmarks
	bench/exports.sh $(BUILD)

# Each fuzzer runs FUZZ_SECONDS from the seeds in tests/fuzz/corpus; what it learns stays in
# $(FUZZ_BUILD)/corpus, and a failing input is saved in $(FUZZ_BUILD).
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZERS))
	for fuzzer in $(FUZZERS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$fuzzer && \
	  $(FUZZ_BUILD)/tests/fuzz/fuzz_$$fuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	    -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 \
	    $$(test -f tests/fuzz/$$fuzzer.dict && echo -dict=tests/fuzz/$$fuzzer.dict) \
	    -artifact_prefix=$(FUZZ_BUILD)/$$fuzzer- \
	    $(FUZZ_BUILD)/corpus/$$fuzzer tests/fuzz/corpus/$$fuzzer || exit 1; \
	done

web:
	tools/install-deps web
	NODE_PATH=$(DEBIAN_NODE_MODULES) emcmake cmake -S . -B $(WASM_BUILD) -DCMAKE_BUILD_TYPE=MinSizeRel \
		-DWEB_OUTPUT_DIR=$(abspath $(WEB_PAGE)) >/dev/null
	NODE_PATH=$(DEBIAN_NODE_MODULES) cmake --build $(WASM_BUILD) -j $(JOBS)

clean:
	rm -rf build
