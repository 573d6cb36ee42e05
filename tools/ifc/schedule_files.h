// The files of a PROJECT schedule set as the scheduling product writes them: the works database
// (catalogue), the project XML with stages, works, plan and days distribution, and the RZK file
// that assigns the model's elements to works. The schedule maker and korvex-convert both write
// through here, so the two cannot drift apart. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ifctools {

struct CatalogueWork {
  int Code = 0;          // not 0: the plug-in looks code 0 up nowhere
  std::string Name;
  int32_t Colour = 0;    // 0x00BBGGRR
  int Opacity = 100;
  bool Reverse = false;
  bool Show = true;
};

struct SetWork {
  int Id = 0;                        // 1, 2, ... in the order of the project's works
  int Code = 0;                      // catalogue code
  int Stage = 0;                     // 1-based; 0 = none
  std::string Name;
  std::optional<int32_t> Colour;     // none: the catalogue's colour
  int Opacity = 100;
  bool Reverse = false;
  bool Show = true;
  int Beg = 0, Fin = 0;              // first and last day
  std::vector<double> Values;        // cumulative percentages from Beg on; empty: even progress
};

struct RzkLine {
  int WorkId = 0;
  std::string Guid;
  double Quantity = 1;
  std::string Unit = "pcs";
};

struct ScheduleSet {
  std::string Language = "e";        // of the names in both XML files
  std::string Base;                  // the works database's name
  std::vector<CatalogueWork> Catalogue;
  std::vector<std::string> Stages;
  std::vector<SetWork> Works;
  int CriticalPath = 0;              // last day
  int Day1 = 0, Day2 = 0;            // highlighted day range
  std::vector<RzkLine> Rzk;          // in this order
};

// The three files as text: works database, project XML, RZK (ASCII, CRLF lines).
struct ScheduleTexts {
  std::string Database, Project, Rzk;
};
ScheduleTexts WriteScheduleSet(const ScheduleSet& set);

// Writes OUT/<base>/<base>.xml and OUT/<base>/<project>/<project>.xml and .rzk, so that the
// project's path leads the plug-in to its database. Names must be plain file names, and the
// base's name must not occur in the output folder's path before its own folder (the plug-in
// would look for the database there). All three files are written beside their targets first
// and moved into place only when every one is complete. Paths are UTF-8. Gives the project
// file's path.
bool SaveScheduleSet(const ScheduleTexts& texts, const std::string& outFolder, const std::string& base,
                     const std::string& project, std::string& projectPath, std::string& error);

// Files written together: each to a temporary file beside its target, then all moved into place;
// when any write fails, no target is touched. False with a reason.
bool WriteFilesTogether(const std::vector<std::pair<std::filesystem::path, std::string>>& files,
                        std::string& error);

// A UTF-8 path as the file system's path (wide on Windows).
std::filesystem::path PathOfUtf8(std::string_view utf8);
std::string Utf8OfPath(const std::filesystem::path& path);

// A name that can be one folder or file name on both systems.
bool IsPlainName(const std::string& name);

std::string XmlEscape(std::string_view text);
// RZK lines are read in the user's ANSI code page, which no writer can know: ASCII only.
std::string RzkField(std::string_view text);

}  // namespace ifctools
