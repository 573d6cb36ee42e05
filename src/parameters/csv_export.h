// The CSV of the chosen parameters: one line per object, a column per chosen parameter and the
// materials last.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/host_records.h"
#include "model/param_values.h"
#include "platform/wide.h"

// Writes the header and the rows; on failure a warning goes through the host and an earlier
// file at path is kept. True when the file is complete. stillCurrent, asked after each host
// call, says whether the rows are still those of the model (a call may load another one).
bool WriteParamsCsv(PluginRef handle, const std::vector<WideString>& columns,
                    const TParamValues& rows, const WideString& path,
                    const std::function<bool()>& stillCurrent = nullptr);

// The bytes of a CSV line as they reach the disk (UTF-8, line feeds as CR LF), appended to out:
// every field followed by ';', the first CR LF of each field dropped when dropFirstCrLf.
void AppendCsvLine(std::string& out, const std::vector<WideString>& fields, bool dropFirstCrLf);
