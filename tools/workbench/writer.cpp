/*
 * Turns the model's rule sets and jobs into JSON and JSON into the text of a file. The ToJson
 * overloads nest: those for RuleSet and Job build the document and call the smaller ones for
 * predicates, ranges, settings and expectations. Several optional members are left out when they
 * hold nothing, which keeps the files short.
 */
#include "writer.h"

#include <string>

namespace kelv::workbench {

// A two-element array, lower bound first: 1 to 99 becomes [1, 99].
Json ToJson(const Interval& range) {
  return Json::array({range.lower, range.upper});
}

// Keeps the kind of the value: a symbol becomes a JSON string, a number a JSON number.
Json ToJson(const Value& value) {
  if (const auto* symbol = std::get_if<std::string>(&value)) {
    return *symbol;
  }
  return std::get<std::int32_t>(value);
}

Json ToJson(const std::map<std::string, Value>& settings) {
  Json object = Json::object();
  for (const auto& [name, value] : settings) {
    object[name] = ToJson(value);
  }
  return object;
}

// Tests whether a member is set, not what it holds, so one that is set but empty is still written.
Json ToJson(const Expectation& expect) {
  Json entry = Json::object();
  if (expect.outcome) {
    entry["outcome"] = OutcomeName(*expect.outcome);
  }
  if (expect.contradictions) {
    entry["contradictions"] = *expect.contradictions;
  }
  if (expect.values) {
    entry["values"] = ToJson(*expect.values);
  }
  return entry;
}

Json ToJson(const PredicateDecl& predicate) {
  Json p = Json::object();
  p["attribute"] = predicate.attribute;
  // The kind alone decides which list is written; the other is ignored even if filled.
  if (predicate.kind == Kind::kSymbolic) {
    p["symbols"] = predicate.symbols;
  } else {
    Json ranges = Json::array();
    for (const Interval& r : predicate.ranges) {
      ranges.push_back(ToJson(r));
    }
    p["ranges"] = std::move(ranges);
  }
  return p;
}

Json ToJson(const RuleSet& rules) {
  Json root = Json::object();
  if (!rules.name.empty()) {
    root["name"] = rules.name;
  }
  Json attributes = Json::array();
  for (const AttributeDecl& decl : rules.attributes) {
    Json entry = Json::object();
    entry["name"] = decl.name;
    if (decl.kind == Kind::kSymbolic) {
      entry["symbols"] = decl.symbols;
      if (!decl.disabled.empty()) {
        entry["disabled"] = decl.disabled;
      }
    } else {
      entry["range"] = ToJson(decl.range);
    }
    attributes.push_back(std::move(entry));
  }
  root["attributes"] = std::move(attributes);
  Json contradictions = Json::array();
  for (const ContradictionDecl& decl : rules.contradictions) {
    Json entry = Json::object();
    entry["label"] = decl.label;
    // Type 0 is left out, so the output does not tell it from a type never given.
    if (decl.type != 0) {
      entry["type"] = decl.type;
    }
    if (!decl.description.empty()) {
      entry["description"] = decl.description;
    }
    Json predicates = Json::array();
    for (const PredicateDecl& predicate : decl.predicates) {
      predicates.push_back(ToJson(predicate));
    }
    entry["predicates"] = std::move(predicates);
    contradictions.push_back(std::move(entry));
  }
  root["contradictions"] = std::move(contradictions);
  return root;
}

Json ToJson(const Job& job) {
  Json sets = Json::array();
  for (const DeliverSetEntry& given : job.deliverSets) {
    Json entry = Json::object();
    entry["name"] = given.name;
    if (!given.note.empty()) {
      entry["note"] = given.note;
    }
    entry["settings"] = ToJson(given.settings);
    // No queried attributes means no member, not an empty array.
    if (!given.queried.empty()) {
      Json queried = Json::array();
      for (const std::string& name : given.queried) {
        queried.push_back(name);
      }
      entry["queried"] = std::move(queried);
    }
    if (given.expect) {
      entry["expect"] = ToJson(*given.expect);
    }
    sets.push_back(std::move(entry));
  }
  Json root = Json::object();
  root["deliver_sets"] = std::move(sets);
  return root;
}

std::string FileText(const Json& json) {
  // Indents by two and writes non-ASCII characters unescaped. With the replace handler, invalid
  // UTF-8 becomes the replacement character; the default handler would throw.
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace kelv::workbench
