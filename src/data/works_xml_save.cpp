// Writing the tasks' appearance back into a project's own XML file, child by child of its WRK
// list, and the appearance of the elements without tasks into its ZRO element.
#include <algorithm>
#include <cstdint>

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

TDtModXML::TSaveResult TDtModXML::SaveWorksXml(int32_t project) {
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

  xml::XmlElement root = XML_KVF.Root();
  xml::XmlElement wrk = root.Child(u"WRK");
  if (!wrk) wrk = root.AppendChild(u"WRK");
  int64_t row = first + 1;
  for (xml::XmlElement child : wrk.Children()) {
    // A file with more children than the project has rows keeps the surplus as it is.
    if (row >= end) break;
    const TWorkRecord work = Model->GetWork(static_cast<int32_t>(row));
    writeback::WriteValue(child, u"color", IntToText(work.Color));
    writeback::WriteValue(child, u"trans", IntToText(work.Opacity));
    writeback::WriteValue(child, u"rvrs", work.Reverse ? u"1" : u"0");
    writeback::WriteValue(child, u"show", work.Show ? u"1" : u"0");
    ++row;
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
  return saved ? TSaveResult::Saved : TSaveResult::NotSaved;
}
