#pragma once
// What the benchmarks against ffmpeg share: wall and processor time, the
// session videos of the maze scene they write once into the build folder, and
// ffmpeg's time for decoding the same file in the same run.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/maze_scene.h"

inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Processor time of this process (who = RUSAGE_SELF) or of its waited-for
// children (RUSAGE_CHILDREN), seconds.
inline double cpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Writes the video at the first run; later runs reuse it.
inline bool writeSession(const std::string& path, FixtureCodec codec, int fps, double seconds) {
  namespace fs = std::filesystem;
  if (fs::exists(path)) return true;
  fs::create_directories(fs::path(path).parent_path());
  std::string error;
  if (!writeSampleSession(path, codec, fps, seconds, &error)) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

// The wall time of `ffmpeg -v error -i PATH ARGS -f null -`, seconds, or
// negative when ffmpeg fails; its processor time into *cpu when not null.
inline double ffmpegDecodeSeconds(const std::string& path, const std::string& args,
                                  double* cpu = nullptr) {
  const std::string command =
      "ffmpeg -nostdin -v error -i '" + path + "' " + args + " -f null -";
  const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  const double seconds = secondsSince(start);
  if (cpu != nullptr) *cpu = cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
  return seconds;
}
