// Pieces shared by the two writers of the data module.
#pragma once

#include "host/host_records.h"
#include "platform/wide.h"
#include "platform/xml/xml.h"

namespace writeback {

// Sets the text of the holder's child of that name, appending the child when it has none.
void WriteValue(xml::XmlElement holder, const WideString& name, const WideString& text);

// Saves the document to the path; a failed save leaves the file as it was and is reported
// once, naming the file. False when the file was not replaced.
bool SaveOrReport(xml::XmlDocument& document, const WideString& path, PluginRef plugin);

}  // namespace writeback
