// verdaxel-man-page: verdaxel-score's man page from a hand-written roff
// template and the scorer's own tables, so that the page cannot drift from
// the program.
//
//   verdaxel-man-page TEMPLATE OUTPUT
//
// In TEMPLATE a line "@OPTIONS@" becomes the options as --help lists them
// (the per-video settings from videoSettings(), the others from the help
// text), a line "@EXIT_STATUS@" the exit statuses from the scorer's
// table of them (exitStatusDocs), and "@VERSION@" anywhere the version number.

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/version.h"
#include "cli/video_settings.h"

namespace {

// One option as --help lists it.
struct HelpEntry {
  std::string usage;        // "--x0 N, --y0 N"
  std::string description;  // its lines joined, the default in [] at the end
};

struct HelpSection {
  std::string title;  // "output"
  std::vector<HelpEntry> entries;
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// What printUsage writes.
std::string helpText() {
  std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
  if (!file) return {};
  printUsage(file.get());
  std::string text;
  std::rewind(file.get());
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) text.append(chunk, n);
  return text;
}

std::string trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// Where --help's descriptions begin.
constexpr size_t kDescriptionColumn = 26;

// The option lists of the help text: a title line ending in ':', then
// entries "  USAGE  DESCRIPTION" whose further lines start at the
// description's column. Other lines end a list. A usage that fills its
// column leaves a single space before the description, and one longer
// stands alone on its line: the usages known are told by their text, the
// others end at two spaces.
std::vector<HelpSection> helpSections(const std::string& text,
                                      const std::vector<std::string>& knownUsages) {
  std::vector<HelpSection> sections;
  std::istringstream lines(text);
  std::string line;
  bool inList = false;
  const std::string indent(kDescriptionColumn, ' ');
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] != ' ' && line.back() == ':' &&
        line.find(':') == line.size() - 1) {
      sections.push_back({line.substr(0, line.size() - 1), {}});
      inList = true;
    } else if (inList && line.compare(0, 3, "  -") == 0) {
      HelpEntry entry;
      size_t end = std::string::npos;
      for (const std::string& usage : knownUsages) {
        const size_t after = 2 + usage.size();
        if (line.compare(2, usage.size(), usage) == 0 &&
            (after == line.size() || line[after] == ' ') &&
            (end == std::string::npos || after > end)) {
          end = after;
        }
      }
      if (end == std::string::npos) end = line.find("  ", 2);
      if (end == std::string::npos) end = line.size();
      entry.usage = line.substr(2, end - 2);
      entry.description = trimmed(line.substr(end));
      sections.back().entries.push_back(entry);
    } else if (inList && !sections.back().entries.empty() &&
               line.compare(0, indent.size(), indent) == 0) {
      std::string& description = sections.back().entries.back().description;
      description += (description.empty() ? "" : " ") + trimmed(line);
    } else {
      inList = false;
    }
  }
  return sections;
}

// The default at the end of a description, "[...]" with its brackets, or "".
std::string defaultOf(const std::string& description) {
  if (description.empty() || description.back() != ']') return {};
  int depth = 0;
  for (size_t i = description.size(); i-- > 0;) {
    if (description[i] == ']') ++depth;
    if (description[i] == '[' && --depth == 0) return description.substr(i);
  }
  return {};
}

// Text as roff shows it: backslashes and hyphens escaped, a line never
// starting as a request.
std::string roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else if (c == '\n') {
      out += ' ';
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// An option's usage with the options bold and their values in italics:
// "-h, --help", "--x0 N, --y0 N".
std::string roffUsage(const std::string& usage) {
  std::string out;
  std::istringstream words(usage);
  std::string word;
  bool first = true;
  while (words >> word) {
    const bool comma = word.back() == ',';
    if (comma) word.pop_back();
    if (!first) out += ' ';
    out += (word[0] == '-' ? "\\fB" : "\\fI") + roff(word) + "\\fR";
    if (comma) out += ',';
    first = false;
  }
  return out;
}

std::string roffEntry(const std::string& usage, const std::string& description) {
  return ".TP\n" + roffUsage(usage) + "\n" + roff(description) + "\n";
}

// The help entry of usage in sections, or null.
const HelpEntry* findEntry(const std::vector<HelpSection>& sections, const std::string& usage) {
  for (const HelpSection& section : sections) {
    for (const HelpEntry& entry : section.entries) {
      if (entry.usage == usage) return &entry;
    }
  }
  return nullptr;
}

// The per-video settings from their table, options one after another with
// the same help as one entry, as --help lists them.
std::vector<HelpEntry> settingsEntries() {
  std::vector<HelpEntry> entries;
  const std::string* help = nullptr;
  for (const VideoSetting& setting : videoSettings()) {
    for (const SettingOption& option : setting.options) {
      if (help != nullptr && *help == option.help) {
        entries.back().usage += ", " + option.usage;
        continue;
      }
      entries.push_back({option.usage, option.help});
      help = &option.help;
    }
  }
  return entries;
}

// Every option list of --help as a subsection: the settings' entries from
// their table with the default --help gives each, the rest from the help
// text. False, with *error set, for a setting --help does not list.
bool optionsSection(std::string* out, std::string* error) {
  const std::vector<HelpEntry> settings = settingsEntries();
  std::vector<std::string> usages;
  for (const HelpEntry& entry : settings) usages.push_back(entry.usage);
  const std::vector<HelpSection> sections = helpSections(helpText(), usages);
  if (sections.empty()) {
    *error = "--help lists no options";
    return false;
  }
  std::string fromTable;
  for (const HelpEntry& setting : settings) {
    const HelpEntry* entry = findEntry(sections, setting.usage);
    if (entry == nullptr) {
      *error = "--help does not list " + setting.usage;
      return false;
    }
    const std::string byDefault = defaultOf(entry->description);
    fromTable +=
        roffEntry(setting.usage, setting.description + (byDefault.empty() ? "" : " " + byDefault));
  }
  for (size_t i = 0; i < sections.size(); ++i) {
    std::string title = sections[i].title;
    title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
    *out += ".SS \"" + roff(title) + "\"\n";
    if (i == 0) *out += fromTable;
    for (const HelpEntry& entry : sections[i].entries) {
      bool listed = false;
      for (const std::string& usage : usages) listed = listed || usage == entry.usage;
      if (!listed) *out += roffEntry(entry.usage, entry.description);
    }
  }
  return true;
}

std::string exitStatusSection() {
  std::string out;
  for (const ExitStatusDoc& status : exitStatusDocs()) {
    std::string meaning = status.meaning;
    meaning[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(meaning[0])));
    for (const int code : status.codes) {
      out += ".TP\n.B " + std::to_string(code) + "\n" + roff(meaning + ".") + "\n";
    }
  }
  return out;
}

void replaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (size_t at = text->find(from); at != std::string::npos;
       at = text->find(from, at + to.size())) {
    text->replace(at, from.size(), to);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: verdaxel-man-page TEMPLATE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "verdaxel-man-page: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string page;
  std::string line;
  bool optionsPlaced = false;
  bool statusPlaced = false;
  while (std::getline(in, line)) {
    if (line == "@OPTIONS@") {
      std::string error;
      if (!optionsSection(&page, &error)) {
        std::cerr << "verdaxel-man-page: " << error << "\n";
        return 1;
      }
      optionsPlaced = true;
    } else if (line == "@EXIT_STATUS@") {
      page += exitStatusSection();
      statusPlaced = true;
    } else {
      page += line + "\n";
    }
  }
  if (!optionsPlaced || !statusPlaced) {
    std::cerr << "verdaxel-man-page: " << argv[1] << " lacks a line @OPTIONS@ or @EXIT_STATUS@\n";
    return 1;
  }
  replaceAll(&page, "@VERSION@", versionNumber());
  std::ofstream out(argv[2], std::ios::binary);
  out << page;
  out.close();
  if (!out) {
    std::cerr << "verdaxel-man-page: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
