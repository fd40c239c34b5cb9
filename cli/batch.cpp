#include "cli/batch.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "cli/bins.h"
#include "cli/html_report.h"
#include "cli/journal.h"
#include "cli/plot.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "cli/resume.h"
#include "cli/safe_file.h"
#include "cli/trace.h"
#include "cli/version.h"
#include "video/video_thread.h"

namespace fs = std::filesystem;

namespace {

int workerCount(const Options& options, size_t videos) {
  int jobs = options.jobs;
  if (jobs <= 0) jobs = static_cast<int>(std::thread::hardware_concurrency());
  if (jobs <= 0) jobs = 1;
  return static_cast<int>(std::min<size_t>(static_cast<size_t>(jobs), videos > 0 ? videos : 1));
}

// Makes the folder when it is missing. False, with *error set, when it
// cannot be made or is not a folder.
bool ensureFolder(const std::string& folder, std::string* error) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder)) {
    *error = "cannot make the folder " + folder + (ec ? ": " + ec.message() : std::string());
    return false;
  }
  return true;
}

// Where the summary rows go as the videos finish: in the order of the
// videos, each row as soon as every earlier one is out.
class RowSink {
 public:
  RowSink(std::FILE* stream, SafeFile* file, size_t videos)
      : stream_(stream), file_(file), ready_(videos) {}

  void header(const std::string& line) { emit(line); }

  void add(size_t index, std::string row) {
    std::lock_guard<std::mutex> lock(mutex_);
    ready_[index] = std::move(row);
    while (next_ < ready_.size() && ready_[next_]) {
      emit(*ready_[next_]);
      ready_[next_].reset();
      ++next_;
    }
  }

  // After an interruption: the rows still waiting for an earlier video that
  // was not finished, in order.
  void addWaiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (; next_ < ready_.size(); ++next_) {
      if (ready_[next_]) emit(*ready_[next_]);
    }
  }

 private:
  void emit(const std::string& text) {
    if (file_ != nullptr) {
      file_->write(text);
      file_->flush();
    } else if (stream_ != nullptr) {
      std::fputs(text.c_str(), stream_);
      std::fflush(stream_);
    }
  }

  std::FILE* stream_;
  SafeFile* file_;
  std::mutex mutex_;
  std::vector<std::optional<std::string>> ready_;
  size_t next_ = 0;
};

// Writes the size and time of each video finished beside the CSV at csvPath.
bool writeVideoStamps(const std::string& csvPath, const std::vector<VideoTask>& tasks,
                      const std::vector<char>& finished, const std::vector<std::string>& stamps,
                      std::string* error) {
  std::vector<std::string> paths;
  std::vector<std::string> finishedStamps;
  for (size_t i = 0; i < tasks.size(); ++i) {
    if (!finished[i]) continue;
    paths.push_back(tasks[i].path);
    finishedStamps.push_back(stamps[i]);
  }
  SafeFile file;
  if (file.open(videoStampsPath(csvPath))) {
    file.write(videoStampsCsv(paths, finishedStamps));
    if (file.commit()) return true;
  }
  *error = file.error();
  return false;
}

}  // namespace

ShardRange shardRange(size_t videos, int index, int count) {
  if (count <= 0) return {0, videos};
  const size_t n = static_cast<size_t>(count);
  const size_t i = static_cast<size_t>(index);
  const size_t base = videos / n;
  const size_t longer = videos % n;  // the first shards get one more
  const size_t begin = i * base + std::min(i, longer);
  return {begin, begin + base + (i < longer ? 1 : 0)};
}

std::vector<VideoOutputs> planOutputs(const Options& options) {
  return planOutputs(options, videoTasks(options));
}

std::vector<VideoOutputs> planOutputs(const Options& options, const std::vector<VideoTask>& tasks) {
  std::vector<VideoOutputs> outputs(tasks.size());
  std::set<std::string> used;
  for (size_t i = 0; i < tasks.size(); ++i) {
    std::string stem = fs::path(tasks[i].path).stem().string();
    if (stem.empty() || stem == "." || stem == "..") stem = "video";
    std::string name = stem;
    for (int n = 2; used.count(name) != 0; ++n) name = stem + "-" + std::to_string(n);
    used.insert(name);
    if (!options.traceDir.empty()) outputs[i].trace = (fs::path(options.traceDir) / (name + ".csv")).string();
    if (!options.plotDir.empty()) outputs[i].plot = (fs::path(options.plotDir) / (name + ".png")).string();
    if (!options.reportDir.empty() && !options.plotDir.empty()) {
      outputs[i].thumb = reportThumbnailPath(options.reportDir, outputs[i].plot);
    }
  }
  return outputs;
}

int runBatch(const Options& options, std::FILE* out, std::FILE* err,
             const std::atomic<int>* stop) {
  // Check every output before scoring anything.
  std::string problem;
  if (!options.traceDir.empty() && !ensureFolder(options.traceDir, &problem)) {
    std::fprintf(err, "verdaxel-score: %s\n", problem.c_str());
    return kExitUsage;
  }
  if (!options.plotDir.empty() && !ensureFolder(options.plotDir, &problem)) {
    std::fprintf(err, "verdaxel-score: %s\n", problem.c_str());
    return kExitUsage;
  }
  if (!options.reportDir.empty() &&
      !ensureFolder((fs::path(options.reportDir) / "thumbs").string(), &problem)) {
    std::fprintf(err, "verdaxel-score: %s\n", problem.c_str());
    return kExitUsage;
  }
  std::vector<VideoTask> tasks = videoTasks(options);
  const bool keepSteps = !options.traceDir.empty() || !options.plotDir.empty();
  for (VideoTask& task : tasks) {
    task.scoring.keepSteps = keepSteps;
    task.scoring.keepFrame = !options.plotDir.empty();
  }
  const bool sharded = options.shardCount > 0;
  if (sharded) {
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const VideoTask& a, const VideoTask& b) { return a.path < b.path; });
  }
  // Output files are named over the whole batch, so that shards never
  // choose the same name.
  std::vector<VideoOutputs> outputs = planOutputs(options, tasks);
  if (sharded) {
    const ShardRange shard = shardRange(tasks.size(), options.shardIndex, options.shardCount);
    const auto begin = static_cast<std::ptrdiff_t>(shard.begin);
    const auto end = static_cast<std::ptrdiff_t>(shard.end);
    tasks = std::vector<VideoTask>(tasks.begin() + begin, tasks.begin() + end);
    outputs = std::vector<VideoOutputs>(outputs.begin() + begin, outputs.begin() + end);
  }
  std::vector<std::string> outputPaths;
  const bool csvToFile = !options.csvPath.empty() && options.csvPath != "-";
  if (csvToFile) outputPaths.push_back(options.csvPath);
  if (csvToFile) outputPaths.push_back(videoStampsPath(options.csvPath));
  if (csvToFile) outputPaths.push_back(journalPath(options.csvPath));
  const bool binsToFile = !options.binsCsvPath.empty();
  if (binsToFile) outputPaths.push_back(options.binsCsvPath);
  if (!options.reportDir.empty()) outputPaths.push_back(reportPagePath(options.reportDir));
  for (const VideoOutputs& o : outputs) {
    if (!o.trace.empty()) outputPaths.push_back(o.trace);
    if (!o.plot.empty()) outputPaths.push_back(o.plot);
  }
  FileSet inputs;
  for (const VideoTask& task : tasks) inputs.add(task.path);
  FileSet settingsFiles;
  for (const SettingsFile& file : options.settingsFiles) settingsFiles.add(file.path);
  FileSet written;
  for (const std::string& path : outputPaths) {
    const char* input = inputs.contains(path)          ? "one of the input videos"
                        : settingsFiles.contains(path) ? "a settings file"
                                                       : nullptr;
    if (input != nullptr) {
      std::fprintf(err, "verdaxel-score: refusing to write %s: it is %s\n", path.c_str(), input);
      return kExitUsage;
    }
    if (written.contains(path)) {
      std::fprintf(err, "verdaxel-score: refusing to write %s twice\n", path.c_str());
      return kExitUsage;
    }
    written.add(path);
  }

  // The journal: taken before anything is read or written, so that a
  // second run on the same CSV stops here. What a run stopped without
  // warning left half written goes.
  BatchJournal journal;
  if (csvToFile) {
    std::string note;
    if (!journal.open(options.csvPath, &problem, &note)) {
      std::fprintf(err, "verdaxel-score: %s\n", problem.c_str());
      return kExitUsage;
    }
    if (!note.empty()) std::fprintf(err, "verdaxel-score: %s\n", note.c_str());
    removeTemporaryFilesOf(outputPaths, journal.left().runs);
    const size_t left = journal.left().rows.size();
    if (left > 0 && !options.resume) {
      std::fprintf(err,
                   "verdaxel-score: %s: a run that was stopped had scored %zu videos; they are "
                   "scored again (with --resume they are kept)\n",
                   options.csvPath.c_str(), left);
    }
  }

  // --resume: the earlier rows that hold are written as they are.
  std::vector<std::optional<EarlierRow>> kept(tasks.size());
  if (options.resume) {
    std::vector<std::string> messages;
    kept = earlierRows(options, tasks, outputs, journal.left().rows, &messages);
    for (const std::string& text : messages) std::fprintf(err, "verdaxel-score: %s\n", text.c_str());
    const size_t count = static_cast<size_t>(std::count_if(
        kept.begin(), kept.end(), [](const std::optional<EarlierRow>& row) { return row.has_value(); }));
    std::fprintf(err, "verdaxel-score: %s: %zu of %zu videos scored before, %zu to score\n",
                 options.csvPath.c_str(), count, tasks.size(), tasks.size() - count);
  }

  // The rows kept stay in the journal (or in the CSV, which is only
  // replaced once this run's CSV is whole). From here on this run's
  // temporary files are known by the journal.
  if (csvToFile && !journal.begin(options.resume, &problem)) {
    std::fprintf(err, "verdaxel-score: %s\n", problem.c_str());
    return kExitUsage;
  }
  SafeFile csvFile;
  if (csvToFile && !csvFile.open(options.csvPath)) {
    std::fprintf(err, "verdaxel-score: %s\n", csvFile.error().c_str());
    return kExitUsage;
  }
  const bool csvToStdout = options.csvPath == "-";
  RowSink rows(csvToStdout ? out : nullptr, csvToFile ? &csvFile : nullptr, tasks.size());
  if ((csvToFile || csvToStdout) && options.csvHeader) rows.header(csvHeaderLine());
  // The bins, in the videos' order as the summary's rows.
  SafeFile binsFile;
  if (binsToFile && !binsFile.open(options.binsCsvPath)) {
    std::fprintf(err, "verdaxel-score: %s\n", binsFile.error().c_str());
    return kExitUsage;
  }
  RowSink binRows(nullptr, binsToFile ? &binsFile : nullptr, tasks.size());
  if (options.csvHeader) binRows.header(binsHeaderLine());

  const int workers = workerCount(options, tasks.size());
  setVideosReadAtOnce(workers);
  ProgressDisplay progress(err, !options.quiet && isatty(fileno(err)) != 0, workers);
  std::vector<VideoResult> results(tasks.size());
  std::vector<char> finished(tasks.size(), 0);  // char: written by several threads
  std::vector<std::string> stamps(tasks.size());  // size and time of each video scored
  bool keptWhole = true;  // every earlier row kept says "ok"
  // Each video's summary line, for the report.
  const bool report = !options.reportDir.empty();
  std::vector<std::string> reportLines(report ? tasks.size() : 0);
  for (size_t i = 0; i < tasks.size(); ++i) {
    if (!kept[i]) continue;
    if (report) reportLines[i] = kept[i]->line;
    keptWhole = keptWhole && kept[i]->whole;
    stamps[i] = videoStamp(tasks[i].path);
    rows.add(i, kept[i]->line);
    binRows.add(i, kept[i]->bins);
    finished[i] = 1;
  }
  std::atomic<size_t> nextVideo{0};
  std::atomic<bool> outputFailed{false};
  auto message = [&](const std::string& text) { progress.print("verdaxel-score: " + text); };
  auto stopped = [&] { return stop != nullptr && *stop != 0; };

  auto work = [&](int slot) {
    for (size_t i = nextVideo++; i < tasks.size() && !stopped(); i = nextVideo++) {
      if (kept[i]) continue;
      const std::string& path = tasks[i].path;
      stamps[i] = videoStamp(path);
      progress.begin(slot, path);
      VideoResult result = scoreVideo(
          path, tasks[i].scoring,
          [&](double recordTime, double runLength) { progress.update(slot, recordTime, runLength); },
          stop);
      progress.end(slot);
      if (result.interrupted) break;
      if (!result.clean()) message(path + ": " + result.status());
      if (result.ok() && result.unreadSteps > 0) {
        message(path + ": " + std::to_string(result.unreadSteps) +
                " steps could not be read and were not scored");
      }
      std::string error;
      // A run that went through but was judged unsure keeps its trace: the
      // steps show what the thresholds tracked.
      const bool ran = result.ok() || !result.steps.empty();
      if (ran && !outputs[i].trace.empty() && !writeTrace(outputs[i].trace, result, &error)) {
        message(error);
        outputFailed = true;
      }
      // A video that failed once its picture was read gets a plot too: the
      // picture and why, to give by hand what was not found.
      const bool drawn = result.ok() || !result.frame.empty();
      if (drawn && !outputs[i].plot.empty()) {
        if (writePlot(outputs[i].plot, result, &error, outputs[i].thumb)) {
          result.plot = outputs[i].plot;
        } else {
          message(error);
          outputFailed = true;
        }
      }
      // The per-step data and the frame are not needed any more.
      std::vector<StepRecord>().swap(result.steps);
      std::vector<uint8_t>().swap(result.frame);
      // On the disk once its trace and plot are: from here on the video is
      // done, whatever stops the run.
      std::string line = csvSummaryLine(result);
      std::string bins = binsToFile ? binsCsvLines(result) : std::string();
      if (csvToFile && !journal.add(JournalRow{line, stamps[i], bins}, &error)) {
        message(error);
        outputFailed = true;
      }
      if (report) reportLines[i] = line;
      rows.add(i, std::move(line));
      binRows.add(i, std::move(bins));
      results[i] = std::move(result);
      finished[i] = 1;
    }
  };
  std::vector<std::thread> threads;
  for (int slot = 1; slot < workers; ++slot) threads.emplace_back(work, slot);
  work(0);
  for (std::thread& t : threads) t.join();
  progress.close();
  if (!options.plotDir.empty()) releasePlotCaches();

  // Interrupted: the finished videos are the batch.
  const int signal = stop != nullptr ? stop->load() : 0;
  if (signal != 0) {
    rows.addWaiting();
    binRows.addWaiting();
    std::vector<VideoResult> done;
    for (size_t i = 0; i < results.size(); ++i) {
      if (finished[i]) done.push_back(std::move(results[i]));
    }
    std::fprintf(err, "verdaxel-score: stopped by %s: %zu of %zu videos scored%s\n",
                 signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal",
                 done.size(), tasks.size(),
                 csvToFile ? "; run the same command with --resume to score the rest" : "");
    results = std::move(done);
  }

  // The bins, the CSV, then its stamps, each synced and renamed into place;
  // only then is the journal redundant.
  // Bins not written keep the journal, which holds them.
  const bool binsWritten = !binsToFile || binsFile.commit();
  if (!binsWritten) {
    std::fprintf(err, "verdaxel-score: %s\n", binsFile.error().c_str());
    outputFailed = true;
  }
  std::string stampsError;
  if (csvToFile) {
    if (csvFile.commit() &&
        writeVideoStamps(options.csvPath, tasks, finished, stamps, &stampsError)) {
      if (binsWritten) journal.remove();
    } else {
      std::fprintf(err, "verdaxel-score: %s\n",
                   (stampsError.empty() ? csvFile.error() : stampsError).c_str());
      outputFailed = true;
    }
  }
  if (report) {
    std::string text = csvHeaderLine();
    for (const std::string& line : reportLines) text += line;
    std::optional<SummaryRows> summary;
    std::string error;
    if (!summaryRowsFromCsv(text, &summary, &error) ||
        !writeReport(options.reportDir, *summary, versionText(), &error)) {
      std::fprintf(err, "verdaxel-score: the report in %s was not written: %s\n",
                   options.reportDir.c_str(), error.c_str());
      outputFailed = true;
    } else if (!options.quiet) {
      std::fprintf(err, "verdaxel-score: report: %s\n", reportPagePath(options.reportDir).c_str());
    }
  }
  if (options.json) {
    std::fputs(jsonSummary(results, options.scoring).c_str(), out);
  } else if (options.csvPath.empty()) {
    std::fputs(summaryTable(results).c_str(), out);
  }
  std::fflush(out);

  if (signal != 0) return kExitStopped + signal;
  bool allScored = keptWhole;
  for (const VideoResult& r : results) allScored = allScored && r.clean();
  return allScored && !outputFailed ? kExitScored : kExitSomeFailed;
}
