// A made schedule read back by the plug-in's own readers: the model text goes into the
// simulated host, the plug-in gathers its objects and imports the project file.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/dt_mod_xml.h"
#include "platform/os/os.h"
#include "sim/sim_host.h"
#include "support/test_support.h"

namespace ifctools_test {

struct PluginImport {
  TProjectModel model{nullptr};
  TDtModXML data{&model};

  // The user's language is the files' own, so works keep the project's names.
  bool Run(const std::string& modelText, const std::string& projectPath) {
    sim::SimHost& host = sim::SimHost::Instance();
    host.Reset();
    std::string error;
    if (!host.LoadModelText(modelText, &error)) {
      ADD_FAILURE() << "the host does not read the model: " << error;
      return false;
    }
    EXPECT_TRUE(os::RegistryWriteString(u"Software\\Quillmark\\", u"LanguageCode", u"e"));
    model.LoadSettings();
    model.GatherAll();
    model.ClearProject();
    return data.LoadProjectXml(testing_support::Widen(projectPath), 0);
  }

  const std::vector<sim::MessageRecord>& Messages() const { return sim::SimHost::Instance().Messages; }

  std::vector<TObjectTask> TasksOf(const std::string& guid) const {
    const auto found = model.ObjectIndexByGuid.find(testing_support::Widen(guid));
    if (found == model.ObjectIndexByGuid.end()) {
      ADD_FAILURE() << "no object " << guid;
      return {};
    }
    return model.ObjectTasks[found->second];
  }
};

}  // namespace ifctools_test
