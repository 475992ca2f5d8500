#include "app/page_types.h"

#include <cctype>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "app/app_bindings.h"
#include "backend/base/error_codes.h"
#include "backend/checks/problem_codes.h"
#include "backend/domain/models/app_settings_data.h"
#include "backend/domain/models/json_codec.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/models/timeline_data.h"
#include "backend/domain/ports/event_names.h"

namespace zelk {
namespace {

using nlohmann::json;
namespace models = domain::models;

constexpr size_t kPrintWidth = 100;  // the page's formatter's

// The TypeScript type of a shape.
std::string TypeOf(const json& shape) {
  if (shape.is_string()) {
    const std::string kind = shape.get<std::string>();
    if (kind == "integer" || kind == "number") return "number";
    if (kind == "boolean") return "boolean";
    return "string";  // texts, times and timestamps
  }
  if (shape.contains("list")) return TypeOf(shape["list"]) + "[]";
  if (shape.contains("map")) return "Record<string, " + TypeOf(shape["map"]) + ">";
  return shape["record"].get<std::string>();
}

bool IsRecord(const json& shape) { return shape.is_object() && shape.contains("record"); }

// The records a shape holds, each once, those it needs before itself.
void CollectRecords(const json& shape, std::vector<json>& records, std::set<std::string>& seen) {
  if (shape.is_string()) return;
  if (shape.contains("list")) return CollectRecords(shape["list"], records, seen);
  if (shape.contains("map")) return CollectRecords(shape["map"], records, seen);
  for (const auto& field : shape["fields"]) CollectRecords(field["type"], records, seen);
  if (seen.insert(shape["record"].get<std::string>()).second) records.push_back(shape);
}

// "    this.name = value;" or, when longer than a line, the call's arguments
// one a line as the formatter writes them.
std::string Assignment(const std::string& name, const std::string& function,
                       const std::vector<std::string>& args) {
  std::string joined;
  for (const auto& arg : args) joined += (joined.empty() ? "" : ", ") + arg;
  std::string line = "    this." + name + " = " + function + "(" + joined + ");";
  if (line.size() <= kPrintWidth) return line + "\n";
  std::string out = "    this." + name + " = " + function + "(\n";
  for (const auto& arg : args) out += "      " + arg + ",\n";
  return out + "    );\n";
}

std::string ClassOf(const json& record, std::set<std::string>& helpers) {
  const std::string name = record["record"];
  std::string members;
  std::string body;
  for (const auto& field : record["fields"]) {
    const std::string member = field["name"];
    const json& type = field["type"];
    const bool optional = field["optional"].get<bool>();
    const bool nullable = field["nullable"].get<bool>();
    std::string declared = TypeOf(type) + (nullable ? " | null" : "");
    members += "  " + member + (optional ? "?: " : ": ") + declared + ";\n";
    const std::string source = "s." + member;
    if (IsRecord(type)) {
      const std::string helper = optional ? "convertOptional" : "convertValues";
      helpers.insert(helper);
      body += Assignment(member, helper, {source, TypeOf(type)});
    } else if (type.is_object() && type.contains("list") && IsRecord(type["list"])) {
      helpers.insert("convertValues");
      body += Assignment(member, "convertValues", {source, TypeOf(type["list"]), "true"});
    } else if (type.is_object() && type.contains("map") && IsRecord(type["map"])) {
      helpers.insert("convertRecord");
      body += Assignment(member, "convertRecord", {source, TypeOf(type["map"])});
    } else if (optional) {
      // As the formatter writes it: the statement on a line of its own when
      // the whole would pass 100 characters.
      const std::string test = "    if (" + source + " !== undefined)";
      const std::string statement = "this." + member + " = " + source + " as " + declared + ";";
      body += test.size() + 1 + statement.size() > 100 ? test + "\n      " + statement + "\n"
                                                       : test + " " + statement + "\n";
    } else {
      body += "    this." + member + " = " + source + " as " + declared + ";\n";
    }
  }
  std::string out = "export class " + name + " {\n" + members;
  out += "  static createFrom(source: unknown = {}): " + name + " {\n";
  out += "    return new " + name + "(source);\n  }\n";
  if (body.empty()) return out + "  constructor(_source: unknown = {}) {}\n}\n";
  out += "  constructor(source: unknown = {}) {\n    const s = toSource(source);\n" + body +
         "  }\n}\n";
  return out;
}

std::string Module(const std::string& about, const std::vector<json>& roots,
                   const std::set<std::string>& elsewhere) {
  std::vector<json> records;
  std::set<std::string> seen = elsewhere;
  for (const auto& root : roots) CollectRecords(root, records, seen);
  std::set<std::string> helpers{"toSource"};
  std::string classes;
  for (const auto& record : records) classes += "\n" + ClassOf(record, helpers);
  std::string imports;
  for (const auto& helper : helpers) imports += (imports.empty() ? "" : ", ") + helper;
  return "// " + about +
         "\n// Written by `make bridge-methods` from the backend's record tables (a\n"
         "// backend test fails when they differ); do not edit it by hand.\n"
         "// Time members are HH:MM:SS.mmm texts, copied as they arrive.\n\n"
         "import { " +
         imports + " } from './convert';\n" + classes;
}

json Shape(const std::string& text) { return json::parse(text); }

// "count max" as the union of its names, "'count' | 'max'"; "never" for none.
std::string NamesUnion(std::string_view names) {
  std::istringstream words{std::string(names)};
  std::string out;
  for (std::string word; words >> word;) out += (out.empty() ? "'" : " | '") + word + "'";
  return out.empty() ? "never" : out;
}

// A member of a codes interface, `'name': union;`, as the page's formatter
// writes it: past the page's 100 columns the union goes on a line of its
// own, and when that is still too long, one name to a line.
std::string CodeMember(std::string_view name, std::string_view names) {
  constexpr size_t kColumns = 100;
  const std::string line = "  '" + std::string(name) + "': " + NamesUnion(names) + ";";
  if (line.size() <= kColumns) return line + "\n";
  const std::string below = "    " + NamesUnion(names) + ";";
  if (below.size() <= kColumns) return "  '" + std::string(name) + "':\n" + below + "\n";
  std::istringstream words{std::string(names)};
  std::string out = "  '" + std::string(name) + "':";
  for (std::string word; words >> word;) out += "\n    | '" + word + "'";
  return out + ";\n";
}

// "updateStateSession" as the page's constant, "UPDATE_STATE_SESSION".
std::string ConstantName(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (std::isupper(static_cast<unsigned char>(c)) && !out.empty()) out += '_';
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

}  // namespace

std::vector<PageFile> PageFiles() {
  App app(nullptr);
  return {
      {"bridge/methods.ts", PageMethodTable(BuildMethodTable(app))},
      {"bridge/results.ts", PageResultTypes()},
      {"bridge/codes.ts", PageCodes()},
      {"bridge/eventNames.ts", PageEventNames()},
      {"models/session.ts", PageSessionModels()},
      {"models/timeline.ts", PageTimelineModels()},
  };
}

std::string PageCodes() {
  std::string out =
      "// The stable codes of the backend: the faults it knows and the problems its\n"
      "// checks find, each with the names of its values. Written by `make\n"
      "// bridge-methods` from the backend's tables (a backend test fails when they\n"
      "// differ); do not edit it by hand. The page's explanations are tables typed\n"
      "// by these codes, so that a code without its explanation does not compile.\n"
      "\n/** Each fault the backend knows (error_codes.h), with the names of its values. */\n"
      "export interface ErrorCodeValues {\n";
  for (const ErrorCodeEntry& code : kAllErrorCodes) out += CodeMember(code.code, code.values);
  out +=
      "}\n\nexport type ErrorCode = keyof ErrorCodeValues;\n"
      "\n/**\n * Each kind of problem the timeline's checks find (problem_codes.h), with the\n"
      " * names of its values; any may also carry \"omitted\", the number of problems of\n"
      " * its kind not listed after it.\n */\n"
      "export interface ProblemCodeValues {\n";
  for (const checks::ProblemCode& code : checks::kAllProblemCodes) {
    out += CodeMember(code.name, code.values);
  }
  out +=
      "}\n\nexport type ProblemCode = keyof ProblemCodeValues;\n"
      "\n/** The kinds of problems the backend mends in one certain step (QuickFixProblem). */\n"
      "export const QUICK_FIX_CODES: ReadonlySet<ProblemCode> = new Set<ProblemCode>([\n";
  for (const checks::ProblemCode& code : checks::kAllProblemCodes) {
    if (code.mend == checks::Mend::Quick) out += "  '" + std::string(code.name) + "',\n";
  }
  return out + "]);\n";
}

std::string PageEventNames() {
  std::string out =
      "// The names of the backend's events. Written by `make bridge-methods` from\n"
      "// the backend's table (a backend test fails when they differ); do not edit it\n"
      "// by hand. What each carries is declared in ./eventPayloads.\n";
  std::string names;
  for (const domain::system::EventName& event : domain::system::kAllEvents) {
    out += "\n/** " + std::string(event.about) + " */\nexport const " + ConstantName(event.name) +
           " = '" + std::string(event.name) + "';\n";
    names += "\n  | '" + std::string(event.name) + "'";
  }
  return out + "\n/** Every event's name. */\nexport type EventName =" + names + ";\n";
}

std::string PageSessionModels() {
  return Module(
      "Mirrors of the session documents and the application settings document.",
      {Shape(models::ShapeOf<models::SessionData>()), Shape(models::ShapeOf<models::ProjectData>()),
       Shape(models::ShapeOf<models::ProjectSettingData>()),
       Shape(models::ShapeOf<models::ResourcesData>()),
       Shape(models::ShapeOf<models::AppSettingsData>())},
      {});
}

std::string PageTimelineModels() {
  return Module("Mirrors of the timeline document.",
                {Shape(models::ShapeOf<models::TimelineData>())}, {});
}

}  // namespace zelk
