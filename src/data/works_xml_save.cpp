// Writing the tasks' appearance back into a project's own XML file, child by child of its WRK
// list, and the appearance of the elements without tasks into its ZRO element.
//
// The file may have been written again since the import (the scheduling program exports it
// while the host is open): a child is matched to the work of its ID, never to whatever row
// happens to stand at its position, and works the file no longer holds are reported.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/dt_mod_xml.h"
#include "data/writeback_common.h"
#include "host/messages.h"
#include "model/text_helpers.h"

namespace writeback {

void WriteValue(xml::XmlElement holder, const WideString& name, const WideString& text) {
  xml::XmlElement element = holder.Child(name);
  if (!element) element = holder.AppendChild(name);
  element.SetText(text);
}

bool SaveOrReport(xml::XmlDocument& document, const WideString& path, PluginRef plugin) {
  if (document.Save(path)) return true;
  ShowFileMessage(plugin, u"Error", u"The file\n", path, u"\ncould not be saved", kStyleError);
  return false;
}

}  // namespace writeback

namespace {

// A work's ID as a WRK child names it; 0 (absent, empty, not a number, or 0) names no work.
int32_t ChildWorkId(const xml::XmlElement& child) {
  return ReadInt(child.Attribute(u"ID"), 0);
}

// The project's rows by work ID. A file that held one ID twice gave two rows of it: the n-th
// child of that ID is matched to the n-th such row, as the import made them.
class RowsById {
 public:
  RowsById(const TProjectModel& model, int64_t begin, int64_t end) {
    for (int64_t row = begin; row < end; ++row) {
      const int32_t id = model.Works[static_cast<size_t>(row)].Id;
      if (id != 0) rows_[id].rows.push_back(static_cast<int32_t>(row));
    }
  }
  // The next row of this ID not yet matched, or -1.
  int32_t Take(int32_t id) {
    const auto found = rows_.find(id);
    if (found == rows_.end()) return -1;
    Entry& entry = found->second;
    return entry.taken < entry.rows.size() ? entry.rows[entry.taken++] : -1;
  }

 private:
  struct Entry {
    std::vector<int32_t> rows;
    size_t taken = 0;
  };
  std::unordered_map<int32_t, Entry> rows_;
};

constexpr size_t kListedIds = 10;

WideString MissingWorksText(const std::vector<int32_t>& ids) {
  WideString text = u"\nno longer holds ";
  text += ids.size() == 1 ? u"the work with the ID " : u"the works with the IDs ";
  for (size_t i = 0; i < ids.size() && i < kListedIds; ++i) {
    if (i > 0) text += u", ";
    text += IntToText(ids[i]);
  }
  if (ids.size() > kListedIds) text += u" and " + IntToText(ids.size() - kListedIds) + u" more";
  text += u".\nTheir look was not saved into it.";
  return text;
}

}  // namespace

TDtModXML::TSaveResult TDtModXML::SaveWorksXml(int32_t project, const TSaveProgress& progress) {
  const auto& files = Model->ProjectFiles;
  const auto& offsets = Model->ProjectWorkOffsets;
  // Tabs never give a number outside the lists; refuse one rather than write another project.
  if (project < 1 || static_cast<size_t>(project) >= files.size() ||
      static_cast<size_t>(project - 1) >= offsets.size())
    return TSaveResult::Unreadable;
  const WideString path = files[project];
  if (!XML_KVF.Load(path)) {
    ShowFileMessage(Model->PluginHandle, u"Error", u"The XML file\n", path, u"\nis not valid",
                    kStyleError);
    XML_KVF.Deactivate();
    return TSaveResult::Unreadable;
  }
  const int64_t first = offsets[project - 1];
  // Rows of this project only: the next project's first row (or the end of the list) bounds it.
  const int64_t next = static_cast<size_t>(project) < offsets.size()
                           ? offsets[project]
                           : static_cast<int64_t>(Model->Works.size());
  const int64_t end = std::min<int64_t>(next, static_cast<int64_t>(Model->Works.size()));
  const int64_t begin = std::max<int64_t>(first + 1, 0);

  xml::XmlElement root = XML_KVF.Root();
  xml::XmlElement wrk = root.Child(u"WRK");
  if (!wrk) wrk = root.AppendChild(u"WRK");
  const std::vector<xml::XmlElement> children = wrk.Children();
  RowsById byId(*Model, begin, end);
  std::vector<bool> written(static_cast<size_t>(std::max<int64_t>(end - begin, 0)), false);
  const auto write = [&](xml::XmlElement child, int64_t row) {
    const TWorkRecord work = Model->GetWork(static_cast<int32_t>(row));
    writeback::WriteValue(child, u"color", IntToText(work.Color));
    writeback::WriteValue(child, u"trans", IntToText(work.Opacity));
    writeback::WriteValue(child, u"rvrs", work.Reverse ? u"1" : u"0");
    writeback::WriteValue(child, u"show", work.Show ? u"1" : u"0");
    written[static_cast<size_t>(row - begin)] = true;
  };
  for (size_t i = 0; i < children.size(); ++i) {
    const int32_t id = ChildWorkId(children[i]);
    if (id != 0) {
      // A child of an ID this project does not know (a work added since the import) keeps
      // its own look.
      const int32_t row = byId.Take(id);
      if (row >= 0) write(children[i], row);
    } else {
      // A child without an ID is matched by position, and only to a row that had none either.
      const int64_t row = begin + static_cast<int64_t>(i);
      if (row < end && Model->Works[static_cast<size_t>(row)].Id == 0 &&
          !written[static_cast<size_t>(row - begin)])
        write(children[i], row);
    }
    if (progress) progress(i + 1, children.size());
  }

  xml::XmlElement zro = root.Child(u"ZRO");
  if (!zro) zro = root.AppendChild(u"ZRO");
  if (first >= 0 && first < end) {
    const TWorkRecord zero = Model->GetWork(static_cast<int32_t>(first));
    writeback::WriteValue(zro, u"color", IntToText(zero.Color));
    writeback::WriteValue(zro, u"trans", IntToText(zero.Opacity));
    writeback::WriteValue(zro, u"show", zero.Show ? u"1" : u"0");
  }
  const bool saved = writeback::SaveOrReport(XML_KVF, path, Model->PluginHandle);
  XML_KVF.Deactivate();
  if (!saved) return TSaveResult::NotSaved;

  std::vector<int32_t> missing;
  for (int64_t row = begin; row < end; ++row)
    if (!written[static_cast<size_t>(row - begin)])
      missing.push_back(Model->Works[static_cast<size_t>(row)].Id);
  if (!missing.empty())
    ShowFileMessage(Model->PluginHandle, u"Warning", u"The project file\n", path,
                    MissingWorksText(missing), kStyleWarning);
  return TSaveResult::Saved;
}
