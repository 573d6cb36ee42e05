// Fuzz targets of the readers. Each target file defines one target with KORVEX_FUZZ_TARGET:
// under libFuzzer (the fuzz preset) it is the program's LLVMFuzzerTestOneInput; in the other
// builds all targets are linked into one replay program that feeds the saved corpus to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/wide.h"

class TDtModXML;
class TProjectModel;

namespace fuzz {

using TargetFunction = int (*)(const uint8_t* data, size_t size);

// Replay build: the table of targets, filled before main.
bool RegisterTarget(const char* name, TargetFunction function);
TargetFunction FindTarget(std::string_view name);
std::string TargetNames();

// Once per process: binds the simulated host's functions, points the settings store at a
// private folder and sets the user's language.
void InitOnce();

// A private copy of the fixtures, made once per process and removed at exit:
//   unity/unity.xml                              works database "unity"
//   unity/Base7/Base7.xml                        works database "Base7"
//   unity/Base7/Tower/Tower.xml, Tower.rzk       a PROJECT file and its RZK file
//   unity/Base7/Site/Site.xml                    works database "Site"
//   unity/Base7/Site/DATA/Joint/Joint.xml        a UNITY file (Joint.rzk: Tower's lines)
//   unity/Base7/Site/DATA/{A1,B2,17}/*           its member project files and RZK files
// Every database name occurs on the path of every schedule file, so all of them are found.
const std::filesystem::path& Workspace();
std::filesystem::path WorkspaceFile(std::string_view relative);

// Replaces the file's content with the input.
void WriteInput(const std::filesystem::path& path, const uint8_t* data, size_t size);
WideString WidePath(const std::filesystem::path& path);

// A freshly started simulated host holding the fixtures' host models (both sites' objects).
void ResetHostWithFixtureModel();

// A new model over a freshly reset fixture host, with its settings and objects gathered as when
// the plug-in starts; `read` imports through its reader, and the outcome is traced as `what`.
void ReadIntoFreshModel(const char* what, const std::function<void(TDtModXML&)>& read);

// With KORVEX_FUZZ_TRACE set, prints the host's messages and the model's size (to check that
// the seeds get through the readers).
void Trace(const char* what, const TProjectModel& model);

}  // namespace fuzz

#ifdef KORVEX_LIBFUZZER
#define KORVEX_FUZZ_TARGET(name) \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
#else
#define KORVEX_FUZZ_TARGET(name)                                                   \
  static int FuzzTarget_##name(const uint8_t* data, size_t size);                  \
  [[maybe_unused]] static const bool kRegistered_##name =                          \
      fuzz::RegisterTarget(#name, FuzzTarget_##name);                              \
  static int FuzzTarget_##name(const uint8_t* data, size_t size)
#endif
