# The commands of the README. Each installs what is missing, then builds.
.PHONY: all deps build demo test test-embed test-large fuzz clean

# Seconds per target of make fuzz.
FUZZ_SECONDS ?= 600

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset linux && cmake --build --preset linux -- -j2
	cmake --preset mingw && cmake --build --preset mingw -- -j2

demo: build
	@bash scripts/demo.sh

test: deps
	@bash scripts/run-tests.sh

# The embeddable library's example over 1,000 good and damaged archives under ASan and
# UBSan (scripts/embed-test.sh; make test runs it as its "libzuk embed" line).
test-embed: deps
	cmake --preset linux && cmake --build --preset linux --target zuk-cli -- -j2
	cmake --preset linux-asan && cmake --build --preset linux-asan --target embed -- -j2
	@bash scripts/embed-test.sh

# More than 4 GiB packed and extracted at levels 1 and 5, solid and not (scripts/test-large.sh):
# long (tens of minutes at level 5), so not part of make test.
test-large: deps
	cmake --preset linux && cmake --build --preset linux -- -j2
	@bash scripts/test-large.sh

# A long fuzz campaign under ASan and UBSan, one target after the other (docs/fuzzing.md).
fuzz: deps
	cmake --preset fuzz && cmake --build --preset fuzz -- -j2
	@bash scripts/fuzz.sh $(FUZZ_SECONDS)

clean:
	rm -rf build
