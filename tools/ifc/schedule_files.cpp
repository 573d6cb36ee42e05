/*
 * Turns a schedule set into the three texts the scheduling plug-in reads (a works database XML, a
 * project XML and a tab-separated RZK list) and saves them as one set. Works are tied together by
 * id: the project lists each work, its planned days and its distribution in three parallel lists,
 * and each RZK line names a work id.
 */
#include "schedule_files.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <unordered_map>

#include "model_text.h"

namespace ifctools {

namespace {

std::string Percentage(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  std::string text = buffer;
  // One decimal with a trailing ".0" dropped: 50.0 gives "50", 15.6 stays "15.6".
  if (text.ends_with(".0")) text.resize(text.size() - 2);
  return text;
}

std::string Quantity(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", value);
  std::string text = buffer;
  while (text.ends_with('0')) text.pop_back();
  if (text.ends_with('.')) text.pop_back();
  return text;
}

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The text is made valid UTF-8 first; bytes of multi-byte characters are all 0x80 or above and
  // are copied unchanged, so only ASCII needs escaping.
  for (char c : ValidUtf8(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // XML 1.0 forbids these control characters even as references, so they become spaces; tab,
        // newline and CR are allowed.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') out += ' ';
        else out += c;
    }
  }
  return out;
}

std::string RzkField(std::string_view text) {
  std::string out;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      // Continuation bytes add nothing, so "Küche" becomes "K?che"; TABs and line breaks become
      // spaces and cannot split a field or line.
      if ((u & 0xC0) != 0x80) out += '?';  // one '?' per UTF-8 character
    } else {
      out += u < 0x20 || u == 0x7F ? ' ' : c;
    }
  }
  return out;
}

bool IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ')
    return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos)
      return false;
  return true;
}

std::filesystem::path PathOfUtf8(std::string_view utf8) {
  // Building the path from a u8string makes the bytes count as UTF-8 on every platform rather than
  // the narrow encoding.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8OfPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

ScheduleTexts WriteScheduleSet(const ScheduleSet& set) {
  ScheduleTexts texts;
  std::string& db = texts.Database;
  db = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<JOB Type=\"BASE\" Language=\"" +
       XmlEscape(set.Language) + "\">\n  <WRK>\n";
  for (const CatalogueWork& e : set.Catalogue) {
    db += "    <Job ID=\"" + std::to_string(e.Code) + "\">\n      <name>" + XmlEscape(e.Name) +
          "</name>\n      <color>" + std::to_string(e.Colour) + "</color>\n      <trans>" +
          std::to_string(e.Opacity) + "</trans>\n      <rvrs>" + (e.Reverse ? "1" : "0") +
          "</rvrs>\n      <show>" + (e.Show ? "1" : "0") + "</show>\n    </Job>\n";
  }
  db += "  </WRK>\n</JOB>\n";

  const std::string count = std::to_string(set.Works.size());
  std::string& p = texts.Project;
  p.reserve(set.Works.size() * 320);
  p = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KVF Type=\"PROJECT\" Language=\"" +
      XmlEscape(set.Language) + "\" Base=\"" + XmlEscape(set.Base) + "\">\n  <STG>\n";
  for (const std::string& stage : set.Stages) p += "    <Stage><name>" + XmlEscape(stage) + "</name></Stage>\n";
  int maxId = 0;
  // Max is the largest id and Count the number of works; with ids 1 to n both are n.
  for (const SetWork& w : set.Works) maxId = std::max(maxId, w.Id);
  p += "  </STG>\n  <WRK Max=\"" + std::to_string(maxId) + "\" Count=\"" + count + "\">\n";
  for (const SetWork& w : set.Works) {
    // An empty colour takes the works database's; opacity, reverse and show are the project's.
    p += "    <Work ID=\"" + std::to_string(w.Id) + "\">\n      <code>" + std::to_string(w.Code) +
         "</code><stg>" + std::to_string(w.Stage) + "</stg><name>" + XmlEscape(w.Name) +
         "</name>\n      <color>" + (w.Colour ? std::to_string(*w.Colour) : std::string()) +
         "</color><trans>" + std::to_string(w.Opacity) + "</trans><rvrs>" + (w.Reverse ? "1" : "0") +
         "</rvrs><show>" + (w.Show ? "1" : "0") + "</show>\n    </Work>\n";
  }
  p += "  </WRK>\n  <ZRO><color>12632256</color><trans>10</trans><show>1</show></ZRO>\n"
       "  <MDL Active=\"1\">\n    <Model ID=\"1\" CriticalPath=\"" + std::to_string(set.CriticalPath) +
       "\" Day1=\"" + std::to_string(set.Day1) + "\" Day2=\"" + std::to_string(set.Day2) +
       "\">\n      <PLN>\n";
  // PLN and DST list the works in WRK's order, one P and one D per work, so an empty distribution
  // still gets a D of Size 0.
  for (const SetWork& w : set.Works)
    p += "        <P ID=\"" + std::to_string(w.Id) + "\"><beg>" + std::to_string(w.Beg) + "</beg><fin>" +
         std::to_string(w.Fin) + "</fin></P>\n";
  p += "      </PLN>\n      <DST>\n";
  for (const SetWork& w : set.Works) {
    p += "        <D Size=\"" + std::to_string(w.Values.size()) + "\" Values=\"";
    for (size_t i = 0; i < w.Values.size(); ++i) {
      if (i) p += ';';
      p += Percentage(w.Values[i]);
    }
    p += "\"/>\n";
  }
  p += "      </DST>\n    </Model>\n  </MDL>\n</KVF>\n";

  std::unordered_map<int, const SetWork*> workById;
  for (const SetWork& w : set.Works) workById.emplace(w.Id, &w);
  std::string& rzk = texts.Rzk;
  rzk = "N\tStage\tWork\tQuantity\tUnit\tGUID\r\n";
  for (const RzkLine& line : set.Rzk) {
    const auto found = workById.find(line.WorkId);
    const SetWork* w = found == workById.end() ? nullptr : found->second;
    // A work id not in the set, or a stage outside 1 to Stages.size(), gives empty fields instead
    // of failing.
    const std::string stage =
        w && w->Stage >= 1 && w->Stage <= static_cast<int>(set.Stages.size()) ? set.Stages[w->Stage - 1] : "";
    rzk += std::to_string(line.WorkId) + '\t' + RzkField(stage) + '\t' + RzkField(w ? w->Name : "") +
           '\t' + Quantity(line.Quantity) + '\t' + RzkField(line.Unit) + '\t' + RzkField(line.Guid) + "\r\n";
  }
  return texts;
}

bool WriteFilesTogether(const std::vector<std::pair<std::filesystem::path, std::string>>& files,
                        std::string& error) {
  namespace fs = std::filesystem;
  std::vector<fs::path> temporaries;
  auto removeAll = [&] {
    std::error_code ec;
    for (const fs::path& t : temporaries) fs::remove(t, ec);
  };
  // Every file is written to its path plus ".tmp" before any target is touched, so a failed write
  // leaves all old files in place.
  for (const auto& [path, text] : files) {
    fs::path temporary = path;
    temporary += ".tmp";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    const bool opened = out.is_open();
    if (opened) temporaries.push_back(temporary);  // only what this write made is removed
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    // A stream that did not open still reaches this check, and then only the temporaries already
    // made are removed.
    if (!opened || !out) {
      removeAll();
      error = Utf8OfPath(path) + ": cannot be written";
      return false;
    }
  }
  // Every stream opened if this point is reached, so temporaries[i] belongs to files[i].
  for (size_t i = 0; i < files.size(); ++i) {
    std::error_code ec;
    fs::rename(temporaries[i], files[i].first, ec);
    if (ec) {
      // From the failed rename on the temporaries are removed; earlier targets are already
      // replaced and stay so.
      for (size_t j = i; j < files.size(); ++j) fs::remove(temporaries[j], ec);
      error = Utf8OfPath(files[i].first) + ": cannot be replaced" +
              (i ? " (the files before it in the set were replaced)" : "");
      return false;
    }
  }
  return true;
}

bool SaveScheduleSet(const ScheduleTexts& texts, const std::string& outFolder, const std::string& base,
                     const std::string& project, std::string& projectPath, std::string& error) {
  namespace fs = std::filesystem;
  for (const auto& [what, name] : {std::make_pair("database", base), std::make_pair("project", project)})
    if (!IsPlainName(name)) {
      error = std::string("the ") + what + " name '" + name + "' is not a plain file name";
      return false;
    }
  std::error_code ec;
  const fs::path out = fs::absolute(PathOfUtf8(outFolder), ec).lexically_normal();
  const fs::path baseFolder = out / PathOfUtf8(base), projectFolder = baseFolder / PathOfUtf8(project);
  // The plug-in looks for the database in the first folder of the project's path that holds
  // the base's name (letter case aside): that must be the one made here.
  const std::string upperPath = UpperAscii(Utf8OfPath(projectFolder / PathOfUtf8(project + ".xml")));
  // The index where base's name starts in the base folder's path, i.e. that path's length minus
  // the name's length.
  const size_t expected = UpperAscii(Utf8OfPath(baseFolder)).size() - base.size();
  // The first match in the project file's path must be the base folder itself: with output
  // /data/jobs and base Job, "JOBS" holds "JOB" earlier, so the save is refused.
  if (upperPath.find(UpperAscii(base)) != expected) {
    error = "the path " + Utf8OfPath(projectFolder) + " holds the database name '" + base +
            "' before its own folder; the database would not be found (choose another --base)";
    return false;
  }
  // Made only after all checks; create_directories also makes the base and output folders when
  // missing.
  fs::create_directories(projectFolder, ec);
  if (ec) {
    error = Utf8OfPath(projectFolder) + ": cannot be made (" + ec.message() + ")";
    return false;
  }
  const fs::path projectFile = projectFolder / PathOfUtf8(project + ".xml");
  projectPath = Utf8OfPath(projectFile);
  return WriteFilesTogether({{baseFolder / PathOfUtf8(base + ".xml"), texts.Database},
                             {projectFile, texts.Project},
                             {projectFolder / PathOfUtf8(project + ".rzk"), texts.Rzk}},
                            error);
}

}  // namespace ifctools
