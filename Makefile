# Convenience targets; the README's commands use these.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: deps build test sanitize sample deb clean

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVERDAXEL_SANITIZE=ON -DVERDAXEL_BUILD_BENCH=OFF >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test: build sanitize
	scripts/run-tests $(BUILD)
	scripts/run-tests $(ASAN_BUILD)

# The bundled sample session, a lab camera's view made at first use, scored
# with --auto as a real video would be; prints the table and leaves a plot
# beside the video.
SAMPLE := $(BUILD)/sample/lab-sample.mp4

sample: build
	@$(MAKE) --no-print-directory $(SAMPLE)
	$(BUILD)/cli/verdaxel-score --auto --plot $(BUILD)/sample $(SAMPLE)

$(SAMPLE): $(BUILD)/tools/verdaxel-make-sample
	@mkdir -p $(dir $@)
	$< $(basename $@).part.mp4
	mv $(basename $@).part.mp4 $@

# The Debian package, $(BUILD)/verdaxel_VERSION_amd64.deb.
deb: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
