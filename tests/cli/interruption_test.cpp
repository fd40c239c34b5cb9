// The scorer program stopped by real signals in the middle of a batch: the
// rows, traces and plots of the videos finished are written, nothing half
// done and no temporary file is left, and the exit status tells the signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/report.h"
#include "tests/cli/scorer_fixtures.h"

namespace fs = std::filesystem;
using namespace scorer_fixtures;

namespace {

using Clock = std::chrono::steady_clock;
// Generous for a sanitizer build on a busy machine; the test never waits longer.
constexpr std::chrono::seconds kTimeout{120};
constexpr int kVideos = 6;

// verdaxel-score started on the batch with its output and messages in
// files. A program still running when the test ends is killed.
class Scorer {
 public:
  Scorer(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
    std::vector<std::string> all{VERDAXEL_SCORER_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);  // nothing buffered is written twice
    pid_ = fork();
    if (pid_ == 0) {
      if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  Scorer(const Scorer&) = delete;
  Scorer& operator=(const Scorer&) = delete;
  ~Scorer() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0; }
  // Signals the program alone: never a pid of 0 or -1 (a failed fork),
  // which would signal the whole process group or every process.
  void signal(int number) const {
    if (pid_ > 0) kill(pid_, number);
  }

  // The wait status once the program has ended (checked every millisecond,
  // so that the time to the end is measured closely), or nothing.
  std::optional<int> waitForExit(Clock::time_point deadline) {
    int status = 0;
    while (!status_ && Clock::now() < deadline) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The scorer's command line for the batch of videos v1.avi to v6.avi in
// videos, with its outputs in folder.
std::vector<std::string> scorerBatch(const fs::path& videos, int jobs, const fs::path& folder) {
  std::vector<std::string> args{"-q", "-j", std::to_string(jobs), "--desktop", "--x0", "80", "--y0", "60",
                                "--r", "12", "--no-exclude", "--pixel-count-threshold", "100",
                                "--background-at", "0.5", "--csv", (folder / "out.csv").string(),
                                "--bins", "1", "--bins-csv", (folder / "bins.csv").string(),
                                "--trace", (folder / "traces").string(), "--plot",
                                (folder / "plots").string()};
  for (int v = 1; v <= kVideos; ++v) args.push_back((videos / ("v" + std::to_string(v) + ".avi")).string());
  return args;
}

// The summary CSV of the batch with its outputs in folder, with the folder's
// path (in the plot column) written as OUT, to compare batches written to
// different folders.
std::string summaryIn(const fs::path& folder) {
  std::string text = readAll((folder / "out.csv").string());
  const std::string name = folder.string();
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 3)) {
    text.replace(at, name.size(), "OUT");
  }
  return text;
}

// The names (without extension) of the files in folder; hidden files
// (temporary ones) are counted in *hidden.
std::vector<std::string> stems(const fs::path& folder, int* hidden) {
  std::vector<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.') {
      ++*hidden;
    } else {
      names.push_back(entry.path().stem().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Writes v1.avi, the sample's script on the small maze for steps steps of
// 0.1 s, and its copies up to v6.avi into folder.
bool writeBatchVideos(const fs::path& folder, int steps, std::string* error) {
  const fs::path first = folder / "v1.avi";
  if (!writeSceneVideo(first.string(), FixtureCodec::kFfv1Avi, smallScene(),
                       samplePath(smallScene()), 10, steps, false, error)) {
    return false;
  }
  for (int v = 2; v <= kVideos; ++v) fs::copy_file(first, folder / ("v" + std::to_string(v) + ".avi"));
  return true;
}

class ScorerInterruptionTest : public SceneVideoSuite<ScorerInterruptionTest> {
 public:
  static constexpr const char* kFolder = "interruption";
  // Videos long enough for a batch of them to be stopped midway: 240 s of
  // the sample's script on the small maze, 2,400 steps each.
  static bool writeVideos(std::string* error) { return writeBatchVideos(dir_, 2400, error); }

 protected:
  void SetUp() override {
    SceneVideoSuite::SetUp();
    if (HasFatalFailure()) return;
    run_ = dir_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(run_);
  }

  std::vector<std::string> batch(int jobs, const fs::path& folder) const {
    return scorerBatch(dir_, jobs, folder);
  }

  // Waits until the trace folder holds count traces.
  void waitForTraces(size_t count, Clock::time_point deadline) const {
    int hidden = 0;
    while (stems(run_ / "traces", &hidden).size() < count && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  fs::path run_;
};

}  // namespace

TEST_F(ScorerInterruptionTest, FinishedVideosAreWrittenAndTheRestLeftOut) {
  struct Case {
    int signal;
    int status;
    int jobs;
  };
  for (const Case c : {Case{SIGINT, 130, 1}, Case{SIGTERM, 143, 2}}) {
    SCOPED_TRACE(strsignal(c.signal));
    fs::remove_all(run_);
    fs::create_directories(run_);
    Scorer scorer(batch(c.jobs, run_), run_ / "stdout", run_ / "stderr");
    ASSERT_TRUE(scorer.started());
    const Clock::time_point deadline = Clock::now() + kTimeout;
    waitForTraces(2, deadline);
    scorer.signal(c.signal);
    const Clock::time_point signalled = Clock::now();
    const std::optional<int> status = scorer.waitForExit(deadline);
    const double seconds = std::chrono::duration<double>(Clock::now() - signalled).count();
    std::printf("%s to exit: %.3f s\n", strsignal(c.signal), seconds);
    ASSERT_TRUE(status.has_value()) << "still running";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), c.status);
    EXPECT_LT(seconds, 10.0);

    // Exactly the videos whose trace was written are in the summary, in
    // their order, each with its plot; nothing hidden is left behind.
    int hidden = 0;
    const std::vector<std::string> traced = stems(run_ / "traces", &hidden);
    EXPECT_EQ(stems(run_ / "plots", &hidden), traced);
    // bins.csv, out.csv, out.csv.videos, plots, stderr, stdout, traces
    EXPECT_EQ(stems(run_, &hidden).size(), 7u);
    EXPECT_EQ(hidden, 0);
    EXPECT_GE(traced.size(), 2u);
    EXPECT_LT(traced.size(), static_cast<size_t>(kVideos));
    const std::vector<std::string> lines = linesOf(readAll((run_ / "out.csv").string()));
    ASSERT_EQ(lines.size(), traced.size() + 1);
    EXPECT_EQ(lines[0] + "\n", csvHeaderLine());
    for (size_t i = 0; i < traced.size(); ++i) {
      const std::string video = (dir_ / (traced[i] + ".avi")).string();
      EXPECT_EQ(lines[i + 1].rfind(video + ",", 0), 0u) << lines[i + 1];
      EXPECT_NE(lines[i + 1].find(",ok,"), std::string::npos) << lines[i + 1];
    }
    const std::string said = readAll((run_ / "stderr").string());
    EXPECT_NE(said.find("stopped by " + std::string(c.signal == SIGINT ? "SIGINT" : "SIGTERM") +
                        ": " + std::to_string(traced.size()) + " of 6 videos scored"),
              std::string::npos)
        << said;
  }
}

TEST_F(ScorerInterruptionTest, SecondSignalQuitsAtOnceLeavingNoTemporaryFile) {
  writeAll((run_ / "out.csv").string(), "an earlier summary\n");
  Scorer scorer(batch(2, run_), run_ / "stdout", run_ / "stderr");
  ASSERT_TRUE(scorer.started());
  const Clock::time_point deadline = Clock::now() + kTimeout;
  waitForTraces(1, deadline);
  scorer.signal(SIGINT);
  scorer.signal(SIGINT);
  const std::optional<int> status = scorer.waitForExit(deadline);
  ASSERT_TRUE(status.has_value()) << "still running";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 130);
  int hidden = 0;
  stems(run_, &hidden);
  stems(run_ / "traces", &hidden);
  stems(run_ / "plots", &hidden);
  EXPECT_EQ(hidden, 0);
  // The summary is the earlier one, or the new one whole when the first
  // signal's work was done before the second came.
  const std::string csv = readAll((run_ / "out.csv").string());
  if (csv != "an earlier summary\n") {
    EXPECT_EQ(csv.rfind(csvHeaderLine(), 0), 0u) << csv;
  }
}

TEST_F(ScorerInterruptionTest, ResumedBatchWritesTheCsvOfOneUninterruptedRun) {
  const fs::path whole = run_ / "whole";
  const fs::path parts = run_ / "parts";
  const Clock::time_point deadline = Clock::now() + kTimeout;
  {
    Scorer scorer(batch(2, whole), run_ / "stdout", run_ / "stderr");
    ASSERT_TRUE(scorer.started());
    const std::optional<int> status = scorer.waitForExit(deadline);
    ASSERT_TRUE(status.has_value() && WIFEXITED(*status)) << "still running";
    ASSERT_EQ(WEXITSTATUS(*status), 0);
  }
  size_t finished = 0;
  {
    Scorer scorer(batch(2, parts), run_ / "stdout", run_ / "stderr");
    ASSERT_TRUE(scorer.started());
    while (!fs::exists(parts / "traces" / "v2.csv") && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    scorer.signal(SIGINT);
    const std::optional<int> status = scorer.waitForExit(deadline);
    ASSERT_TRUE(status.has_value() && WIFEXITED(*status)) << "still running";
    ASSERT_EQ(WEXITSTATUS(*status), 130);
    finished = countLines(readAll((parts / "out.csv").string())) - 1;
    ASSERT_LT(finished, static_cast<size_t>(kVideos));
  }
  std::vector<std::string> args = batch(2, parts);
  args.push_back("--resume");
  Scorer scorer(args, run_ / "stdout", run_ / "stderr");
  ASSERT_TRUE(scorer.started());
  const std::optional<int> status = scorer.waitForExit(deadline);
  ASSERT_TRUE(status.has_value() && WIFEXITED(*status)) << "still running";
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  const std::string said = readAll((run_ / "stderr").string());
  EXPECT_NE(said.find(std::to_string(finished) + " of 6 videos scored before, " +
                      std::to_string(kVideos - finished) + " to score"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("scored again"), std::string::npos) << said;
  EXPECT_EQ(summaryIn(parts), summaryIn(whole));
  int hidden = 0;
  EXPECT_EQ(stems(parts / "traces", &hidden), stems(whole / "traces", &hidden));
  EXPECT_EQ(stems(parts / "plots", &hidden), stems(whole / "plots", &hidden));
  EXPECT_EQ(hidden, 0);
}

TEST_F(ScorerInterruptionTest, SecondRunOnTheSameCsvRefusesWhileTheFirstRuns) {
  Scorer first(batch(2, run_), run_ / "stdout", run_ / "stderr");
  ASSERT_TRUE(first.started());
  const Clock::time_point deadline = Clock::now() + kTimeout;
  waitForTraces(1, deadline);
  {
    Scorer second(batch(2, run_), run_ / "stdout-2", run_ / "stderr-2");
    const std::optional<int> status = second.waitForExit(deadline);
    ASSERT_TRUE(status.has_value() && WIFEXITED(*status)) << "still running";
    EXPECT_EQ(WEXITSTATUS(*status), 2);
  }
  EXPECT_NE(readAll((run_ / "stderr-2").string())
                .find((run_ / "out.csv").string() + " is being written by another run (process "),
            std::string::npos)
      << readAll((run_ / "stderr-2").string());
  // The first one went on undisturbed.
  const std::optional<int> status = first.waitForExit(deadline);
  ASSERT_TRUE(status.has_value() && WIFEXITED(*status)) << "still running";
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_EQ(countLines(readAll((run_ / "out.csv").string())), 1u + kVideos);
  EXPECT_FALSE(fs::exists(run_ / "out.csv.journal"));
}

namespace {

// Whether folders a and b hold the same files with the same bytes.
void expectSameFiles(const fs::path& a, const fs::path& b) {
  int hidden = 0;
  const std::vector<std::string> names = stems(a, &hidden);
  ASSERT_EQ(stems(b, &hidden), names) << b;
  for (const auto& entry : fs::directory_iterator(a)) {
    const fs::path other = b / entry.path().filename();
    EXPECT_EQ(readAll(entry.path().string()), readAll(other.string())) << other;
  }
}

// Batches killed with SIGKILL at random moments, each then resumed.
class ScorerKillTest : public SceneVideoSuite<ScorerKillTest> {
 public:
  static constexpr const char* kFolder = "kill";
  // 30 s of the sample's script per video: a batch of six lasts a moment,
  // so that twenty of them are killed and resumed in a few seconds each.
  static bool writeVideos(std::string* error) { return writeBatchVideos(dir_, 300, error); }
};

// The exit status, once it has ended, of the scorer run on args.
std::optional<int> runScorer(const std::vector<std::string>& args, const fs::path& log) {
  Scorer scorer(args, log / "stdout", log / "stderr");
  return scorer.waitForExit(Clock::now() + kTimeout);
}

}  // namespace

// Each run is killed after a time drawn (from a fixed seed: a failure
// replays) between nothing and the length of a whole run, then run again
// with --resume: the CSV and its bins are byte for byte those of a run never stopped,
// the traces and plots are its own, and no temporary file or journal is
// left. The rows a killed run had finished are kept.
TEST_F(ScorerKillTest, BatchesKilledAtAnyMomentResumeToTheCsvOfOneRun) {
  const fs::path whole = dir_ / "whole";
  fs::create_directories(whole);
  const Clock::time_point began = Clock::now();
  const std::optional<int> status = runScorer(scorerBatch(dir_, 2, whole), whole);
  const double runTime = std::chrono::duration<double>(Clock::now() - began).count();
  ASSERT_TRUE(status.has_value() && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << readAll((whole / "stderr").string());

  constexpr int kRuns = 20;
  std::mt19937 random(20261216);
  std::uniform_real_distribution<double> moment(0, runTime);
  int keptRows = 0, killedWithRowsOnDisk = 0;
  for (int run = 0; run < kRuns; ++run) {
    const double delay = moment(random);
    SCOPED_TRACE("run " + std::to_string(run) + ", killed after " + std::to_string(delay) + " s");
    const fs::path folder = dir_ / ("run-" + std::to_string(run));
    fs::create_directories(folder);
    {
      Scorer scorer(scorerBatch(dir_, 2, folder), folder / "stdout", folder / "stderr");
      ASSERT_TRUE(scorer.started());
      std::this_thread::sleep_for(std::chrono::duration<double>(delay));
      scorer.signal(SIGKILL);
      ASSERT_TRUE(scorer.waitForExit(Clock::now() + kTimeout).has_value());
    }
    std::vector<std::string> args = scorerBatch(dir_, 2, folder);
    args.push_back("--resume");
    const std::optional<int> resumed = runScorer(args, folder);
    ASSERT_TRUE(resumed.has_value() && WIFEXITED(*resumed)) << "still running";
    const std::string said = readAll((folder / "stderr").string());
    EXPECT_EQ(WEXITSTATUS(*resumed), 0) << said;
    EXPECT_EQ(said.find("scored again"), std::string::npos) << said;
    int kept = 0;
    std::sscanf(said.c_str() + std::min(said.size(), said.find("out.csv: ") + 9), "%d", &kept);
    keptRows += kept;
    killedWithRowsOnDisk += kept > 0 && kept < kVideos;

    EXPECT_EQ(summaryIn(folder), summaryIn(whole));
    EXPECT_EQ(readAll((folder / "bins.csv").string()), readAll((whole / "bins.csv").string()));
    expectSameFiles(whole / "traces", folder / "traces");
    expectSameFiles(whole / "plots", folder / "plots");
    int hidden = 0;
    stems(folder, &hidden);
    stems(folder / "traces", &hidden);
    stems(folder / "plots", &hidden);
    EXPECT_EQ(hidden, 0);
    EXPECT_FALSE(fs::exists(folder / "out.csv.journal"));
    if (HasFailure()) break;
    fs::remove_all(folder);
  }
  std::printf("%d batches of %d videos (%.2f s each) killed and resumed: %d rows kept, "
              "%d batches killed midway with rows on disk\n",
              kRuns, kVideos, runTime, keptRows, killedWithRowsOnDisk);
  EXPECT_GT(killedWithRowsOnDisk, 0);
}
