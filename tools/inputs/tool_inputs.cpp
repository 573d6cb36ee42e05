/*
 * Checks and loads the command-line tools' inputs into the simulated host. LoadInputs resets the
 * host, checks that the schedule can be read and loads the model. A model path ending in .ifc is
 * converted to model text when the build defines KORVEX_TOOL_INPUTS_READ_IFC; any other path goes
 * to the host's own file reader. ImportSchedule then clears the project model, reads the schedule
 * through the plug-in's data object and copies every host message into the caller's list. A
 * Wording value lets each tool choose how its failures are phrased.
 */
#include "tool_inputs.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "data/dt_mod_xml.h"
#include "platform/os/os.h"
#include "sim/sim_host.h"
#include "sim/utf.h"
#ifdef KORVEX_TOOL_INPUTS_READ_IFC
#include "ifc_reader.h"
#endif

namespace toolinputs {

std::string Narrow(WideStringView text) { return sim::Utf16ToUtf8(text); }

std::string Lower(std::string text) {
  // The cast to unsigned char keeps UTF-8 bytes, which are negative as plain char, inside the
  // range std::tolower accepts.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  // Only the text's end is lowered, so tail must already be lower case: EndsWith("Model.IFC",
  // ".ifc") is true, but a tail of ".IFC" never matches.
  return text.size() >= tail.size() && Lower(text.substr(text.size() - tail.size())) == tail;
}

bool Readable(const std::string& path, const Wording& wording, std::string& error) {
  // With this wording the file is really opened, so missing permissions also fail and errno
  // supplies the reason.
  if (wording.UnreadableWithReason) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      error = path + ": cannot be read (" + std::strerror(errno) + ")";
      return false;
    }
    return true;
  }
  // Otherwise only the file's existence is checked, and no reason is given.
  if (!os::FileExists(os::Utf8ToWide(path))) {
    error = path + ": cannot be read";
    return false;
  }
  return true;
}

bool LoadModel(const std::string& path, const Wording& wording, std::string& error) {
  sim::SimHost& host = sim::SimHost::Instance();
  // Readability is checked before the suffix picks a reader, so a missing file fails the same way
  // for every format.
  if (!Readable(path, wording, error)) return false;
  if (EndsWith(path, ".ifc")) {
#ifdef KORVEX_TOOL_INPUTS_READ_IFC
    std::string text;
    if (!ifctools::ConvertIfcFileToModelText(path, text, error)) return false;
    if (!host.LoadModelText(text, &error)) {
      // Host errors from converted text get the path in front whatever ModelErrorsWithPath says.
      error = path + ": " + error;
      return false;
    }
    return true;
#else
    error = path + ": " + wording.NoIfc;
    return false;
#endif
  }
  if (!host.LoadModelFile(sim::Utf8ToUtf16(path), &error)) {
    if (wording.ModelErrorsWithPath) error = path + ": " + error;
    return false;
  }
  return true;
}

bool LoadInputs(const std::string& schedulePath, const std::string& modelPath, const Wording& wording,
                std::string& error) {
  // The host is reset first. The && stops at an unreadable schedule, so in that case no model is
  // loaded.
  sim::SimHost::Instance().Reset();
  return Readable(schedulePath, wording, error) && LoadModel(modelPath, wording, error);
}

bool ImportSchedule(TProjectModel& model, TDtModXML& data, const std::string& schedulePath,
                    std::vector<std::string>& messages, std::string& error) {
  model.GatherAll();
  model.ClearProject();
  const WideString schedule = sim::Utf8ToUtf16(schedulePath);
  // A .rzk suffix, in any case, opens the file as such; every other name is read as project XML.
  const bool loaded = EndsWith(schedulePath, ".rzk") ? data.OpenRzkFile(schedule)
                                                     : data.LoadProjectXml(schedule, 0);
  // Every message the host holds at this point is copied, whether or not the load worked. Newlines
  // become spaces, so each message stays on one line.
  for (const sim::MessageRecord& m : sim::SimHost::Instance().Messages) {
    std::string text = Narrow(m.Text);
    std::replace(text.begin(), text.end(), '\n', ' ');
    messages.push_back(Narrow(m.Caption) + ": " + text);
  }
  if (!loaded) {
    // The error quotes the last entry of messages, which may be one the caller added before this
    // call.
    error = schedulePath + ": the plug-in does not import it" +
            (messages.empty() ? std::string() : " (" + messages.back() + ")");
    return false;
  }
  return true;
}

}  // namespace toolinputs
