# The two commands of the README. Each installs what is missing, then builds.
.PHONY: all deps build demo test clean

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

clean:
	rm -rf build
