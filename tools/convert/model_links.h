// The building model a schedule is linked to, and the rules file that links tasks to its
// elements by what the model knows of them: storey, IFC class, a property's value, the name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "source_schedule.h"

namespace convert {

struct ElementProperty {
  std::string Set, Name, Value;  // booleans read "true" / "false", numbers as the shortest decimal
};

struct ModelElement {
  std::string Guid, Name, Storey, IfcClass;  // UTF-8
  std::vector<ElementProperty> Properties;
};

// A model file of the simulated host (with its side file MODEL.storeys, when there, for storeys
// and IFC classes) or, natively, an IFC file (a name ending in .ifc). False with a reason.
bool ReadModelElements(const std::string& path, std::vector<ModelElement>& out, std::string& error);

// "*" any text, "?" one character, "|" between alternatives; ASCII letters match either case.
bool MatchesPattern(std::string_view pattern, std::string_view text);

// One line of a rules file:  wbs=1.2.* -> storey=Erdgeschoss class=IfcWall*
struct LinkRule {
  int Line = 0;
  std::string Text;  // the line as written, for the report
  struct Condition {
    std::string Key;     // task: wbs, name, id, stage, field:NAME; element: storey, class, name, guid, property:NAME
    std::string Pattern;
  };
  std::vector<Condition> Task, Element;
};

// False with "rules line N: ..." on a line that is no rule.
bool ParseRules(std::string_view text, std::vector<LinkRule>& rules, std::string& error);

bool TaskMatches(const LinkRule& rule, const SourceTask& task);
bool ElementMatches(const LinkRule& rule, const ModelElement& element);

}  // namespace convert
