// Generated schedules for tests and benchmarks: a works database, a PROJECT file or a UNITY file
// with its member project files, the RZK files beside them, and a host model whose objects the
// RZK lines name. Everything is derived from the options alone, so two runs write the same bytes.
//
// Layout under the given folder (which must not hold "DATA" in any letter case):
//   Catalog7/Catalog7.xml                     the works database
//   Catalog7/Site/Site.xml, Site.rzk          a PROJECT schedule
//   Catalog7/DATA/Joint/Joint.xml             a UNITY schedule, and its members
//   Catalog7/DATA/C<k>/C<k>.xml, C<k>.rzk
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/sim_host.h"

namespace schedule_maker {

namespace fs = std::filesystem;

struct Options {
  int works = 200;       // works of all projects together
  int days = 60;         // day columns: CriticalPath + 1
  int members = 0;       // 0: a PROJECT file; else a UNITY file with this many member projects
  int objects = 100;     // objects of the host model
  int rzkLines = 1000;   // assignment lines of all RZK files together
  int catalogue = 30;    // codes in the works database
  int maxLength = 400;   // longest work, in days
  bool damaged = false;  // some entries do not fit their lists (stages, days, pieces, IDs)
};

struct Files {
  fs::path root;
  fs::path opened;                // the file to import
  fs::path database;
  std::vector<fs::path> members;  // member project files, in REF order
  std::vector<fs::path> rzk;      // RZK files, in project order
  // Every XML file an import reads (the database once).
  std::vector<fs::path> Xml() const {
    std::vector<fs::path> all{opened, database};
    all.insert(all.end(), members.begin(), members.end());
    return all;
  }
};

// A well-mixed number from a few small ones.
inline uint64_t Mix(uint64_t a, uint64_t b = 0, uint64_t c = 0) {
  uint64_t x = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull ^
               (c + 0x1D8E4E27C47D124Full) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  x *= 0xD6E8FEB86659FD93ull;
  x ^= x >> 32;
  return x;
}

// An IFC-like GUID: 22 characters of the IFC alphabet, distinct per number.
inline std::string Guid(int n) {
  static const char kAlphabet[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
  std::string guid(22, '0');
  uint64_t x = static_cast<uint64_t>(n) * 0x9E3779B97F4A7C15ull;
  for (int i = 21; i >= 0; --i, x = x * 6364136223846793005ull + 1442695040888963407ull)
    guid[i] = kAlphabet[(x >> 58) & 63];
  guid.replace(0, 6, std::to_string(100000 + n % 900000));  // keeps them distinct
  return guid;
}

inline std::vector<sim::Object> HostObjects(int count) {
  std::vector<sim::Object> objects(count);
  for (int i = 0; i < count; ++i) {
    objects[i].Id = 1000 + i;
    const std::string guid = Guid(i);
    objects[i].Guid = WideString(guid.begin(), guid.end());
    objects[i].Name = "Element " + std::to_string(i);
  }
  return objects;
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

namespace detail {

inline std::string N(int64_t v) { return std::to_string(v); }

// One project's works: their IDs in the project file's order and, per work, its block position
// in the UNITY file's root list (a rotation, so that IDs, rows and positions all differ).
struct Block {
  int count = 0;
  int offset = 0;  // works of the projects before
  std::vector<int> ids;
  int Max() const { return 2 * count + 3; }
  int IdAtPosition(int position) const {  // position 1..count
    return ids[(position - 1 + count / 3) % count];
  }
};

inline Block MakeBlock(int project, int count, int offset) {
  Block b;
  b.count = count;
  b.offset = offset;
  for (int j = 0; j < count; ++j) b.ids.push_back(2 * j + 1 + project % 3);
  return b;
}

inline std::string Database(const Options& o) {
  std::string db = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<JOB Type=\"BASE\" Language=\"u\"><WRK>";
  for (int c = 1; c <= o.catalogue; ++c) {
    db += "<J ID=\"" + N(c) + "\"><name e=\"Kind " + N(c) + "\" r=\"Vid " + N(c) + "\">Vyd " +
          N(c) + "</name><color>" + N(c * 40993) + "</color><trans>" + N(Mix(c, 1) % 120) +
          "</trans><rvrs>" + (c % 11 == 0 ? "1" : "0") + "</rvrs><show>" + (c % 7 ? "1" : "0") +
          "</show></J>";
    if (c % 9 == 0)  // a second entry of the same code: the first one counts
      db += "<J ID=\"" + N(c) + "\"><name>Shadowed</name><color>1</color></J>";
  }
  return db + "</WRK></JOB>\n";
}

inline std::string Stages(int project) {
  std::string stg = "<STG>";
  for (int s = 1; s <= 6; ++s)
    stg += "<S><name e=\"Stage " + N(s) + "\" u=\"Etap " + N(s) + "\">Stage " + N(project) + "." +
           N(s) + "</name></S>";
  return stg + "</STG>";
}

// The WRK list of a project: its works in file order.
inline std::string Works(const Options& o, int project, const Block& b) {
  std::string wrk = "<WRK Max=\"" + N(b.Max()) + "\" Count=\"" + N(b.count) + "\">";
  for (int j = 0; j < b.count; ++j) {
    const uint64_t h = Mix(project, j, 7);
    const int code = static_cast<int>(h % (o.catalogue + 12));  // some codes are not catalogued
    wrk += "<W ID=\"" + N(b.ids[j]) + "\"><code>" + N(code) + "</code><stg>" + N(h % (o.damaged ? 9 : 7)) +
           "</stg><name>Work " + N(project) + "/" + N(b.ids[j]) + "</name><color>" +
           (h % 3 == 0 ? N((h >> 8) % 16777216) : "") + "</color><trans>" +
           (h % 4 == 0 ? "" : N((h >> 16) % 101)) + "</trans><rvrs>" +
           ((h >> 24) % 9 == 0 ? "1" : (h % 5 == 0 ? "" : "0")) + "</rvrs><show>" +
           ((h >> 28) % 13 == 0 ? "0" : "1") + "</show></W>";
  }
  return wrk + "</WRK>";
}

inline std::string Zero(int project) {
  return "<ZRO><color>" + N(12632256 + project) + "</color><trans>" + N(10 + project % 20) +
         "</trans><show>1</show></ZRO>";
}

// Plan and distribution children for one work; finish days repeat often, so that objects get
// works with equal finish days.
inline void Plan(const Options& o, int project, int j, int id, std::string& pln, std::string& dst) {
  const uint64_t h = Mix(project, j, 11);
  const int longest = std::max(1, std::min(o.maxLength, o.days - 1));
  const int length = 1 + static_cast<int>(h % longest);
  int beg = static_cast<int>((h >> 20) % std::max(1, o.days - length));
  const int fin = beg + length - 1 + (o.damaged && h % 23 == 0 ? o.days : 0);
  pln += "<P ID=\"" + N(id) + "\"><beg>" + N(beg) + "</beg><fin>" + N(fin) + "</fin></P>";
  if ((h >> 40) % 2) {
    dst += "<D Size=\"0\" Values=\"\"/>";
    return;
  }
  dst += "<D Size=\"" + N(length + (o.damaged && h % 17 == 0 ? 3 : 0)) + "\" Values=\"";
  char piece[32];
  for (int i = 0; i < length; ++i) {
    std::snprintf(piece, sizeof piece, "%s%.1f", i ? ";" : "", 100.0 * (i + 1) / length);
    dst += piece;
  }
  dst += "\"/>";
}

inline std::string Rzk(const Options& o, int project, const Block& b, int lines, int firstLine) {
  std::string text = "N\tStage\tWork\tQuantity\tUnit\tGUID\r\n";
  for (int i = 0; i < lines; ++i) {
    const int line = firstLine + i;
    if (i % 500 == 250) text += "p " + N(i / 500 + 1) + "\r\n";
    int id = b.ids[static_cast<size_t>(Mix(line, 3) % b.count)];
    if (o.damaged && line % 97 == 0) id = b.Max() + 1;
    const int object = static_cast<int>(Mix(line, 5) % o.objects);
    text += N(id) + "\tStage\tWork " + N(project) + "/" + N(id) + "\t1.5\tm3\t" + Guid(object) +
            "\r\n";
  }
  return text;
}

}  // namespace detail

inline Files Make(const fs::path& root, const Options& o) {
  using detail::N;
  Files files;
  files.root = root;
  files.database = root / "Catalog7" / "Catalog7.xml";
  WriteFile(files.database, detail::Database(o));

  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::string model = "CriticalPath=\"" + N(o.days - 1) + "\" Day1=\"2\" Day2=\"" +
                            N(o.days / 2) + "\"";
  if (o.members == 0) {
    files.opened = root / "Catalog7" / "Site" / "Site.xml";
    const detail::Block b = detail::MakeBlock(1, o.works, 0);
    std::string pln = "<PLN>", dst = "<DST>";
    for (int j = 0; j < b.count; ++j) detail::Plan(o, 1, j, j + 1, pln, dst);
    WriteFile(files.opened, head + "<KVF Type=\"PROJECT\" Language=\"e\" Base=\"Catalog7\">" +
                                detail::Stages(1) + detail::Works(o, 1, b) + detail::Zero(1) +
                                "<MDL Active=\"2\"><M ID=\"1\"/><M ID=\"2\" " + model + ">" + pln +
                                "</PLN>" + dst + "</DST></M></MDL></KVF>\n");
    files.rzk.push_back(root / "Catalog7" / "Site" / "Site.rzk");
    WriteFile(files.rzk.back(), detail::Rzk(o, 1, b, o.rzkLines, 0));
    return files;
  }

  const fs::path data = root / "Catalog7" / "DATA";
  files.opened = data / "Joint" / "Joint.xml";
  std::string rootWorks, refs = "<REF>", pln = "<PLN>", dst = "<DST>";
  int offset = 0, firstLine = 0;
  static const char* const kLanguages[] = {"e", "r", "u"};
  for (int k = 1; k <= o.members; ++k) {
    const int count = o.works / o.members + (k <= o.works % o.members ? 1 : 0);
    const int lines = o.rzkLines / o.members + (k <= o.rzkLines % o.members ? 1 : 0);
    const detail::Block b = detail::MakeBlock(k, std::max(count, 1), offset);
    const std::string code = "C" + N(k);
    refs += "<R ID=\"" + N(k) + "\" Model=\"M2\" Count=\"" + N(b.count) + "\" Code=\"" + code +
            "\"/>";
    for (int p = 1; p <= b.count; ++p) {
      rootWorks += "<W ID=\"" + N(b.IdAtPosition(p)) + "\"/>";
      detail::Plan(o, k, p, b.offset + p, pln, dst);
    }
    std::string set = "<SET>";
    for (int r = 1; r <= b.count; r += 3)
      set += "<E ID=\"" + N(r) + ":" + N(2 + r % 14) + "\" Value=\"" + N(Mix(k, r) % 60) + ".5\"/>";
    files.members.push_back(data / code / (code + ".xml"));
    WriteFile(files.members.back(),
              head + "<KVF Type=\"PROJECT\" Language=\"" + kLanguages[k % 3] +
                  "\" Base=\"Catalog7\">" + detail::Stages(k) + detail::Works(o, k, b) +
                  detail::Zero(k) + "<MDL Active=\"2\"><M ID=\"1\"/><M ID=\"2\">" + set +
                  "</SET></M></MDL></KVF>\n");
    files.rzk.push_back(data / code / (code + ".rzk"));
    WriteFile(files.rzk.back(), detail::Rzk(o, k, b, lines, firstLine));
    offset += b.count;
    firstLine += lines;
  }
  WriteFile(files.opened, head + "<KVF Type=\"UNITY\" Language=\"e\" Base=\"Catalog7\"><WRK Max=\"" +
                              N(offset) + "\" Count=\"" + N(offset) + "\">" + rootWorks +
                              "</WRK><MDL Active=\"3\"><M ID=\"3\" StartPeriod=\"6\" " + model +
                              ">" + refs + "</REF>" + pln + "</PLN>" + dst +
                              "</DST></M></MDL></KVF>\n");
  return files;
}

}  // namespace schedule_maker
