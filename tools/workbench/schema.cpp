/*
 * Builds the two schemas as JSON values, from small fragments up to whole documents. Schema, Ref,
 * Text, List and Closed each make one fragment; the functions after them nest these into larger
 * ones, and RuleSetSchema and JobSchema finish by handing the top-level members and a table of
 * definitions to Document. Fragments point at one another by name through Ref, so a definition has
 * to be in the table of each document whose fragments refer to it. Attribute names, kinds and
 * symbols are read from the vocabulary on each call, and no state is kept between calls.
 */
#include "schema.h"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model.h"
#include "vocabulary.h"

namespace kelv::workbench {
namespace {

// The keywords used below depend on this draft: "if" and "then" came in with draft-07, and later
// drafts renamed "definitions" and split "dependencies" in two. A change of draft therefore means
// a change of keywords too.
constexpr std::string_view kDraft = "http://json-schema.org/draft-07/schema#";

// A member of a schema, in the order it is written.
using Member = std::pair<std::string_view, Json>;

Json Schema(std::initializer_list<Member> members) {
  Json schema = Json::object();
  for (const auto& [key, value] : members) {
    schema[std::string(key)] = value;
  }
  return schema;
}

// Nothing here checks that the definition exists; a misspelt name shows only when a validator
// follows the reference. Draft-07 ignores keywords beside "$ref", so a description belongs in the
// definition, not here.
Json Ref(std::string_view definition) {
  return Schema({{"$ref", "#/definitions/" + std::string(definition)}});
}

Json Strings(const std::vector<std::string>& texts) {
  Json list = Json::array();
  for (const std::string& text : texts) {
    list.push_back(text);
  }
  return list;
}

Json Text(std::string_view description, bool nonEmpty = false) {
  Json text = Schema({{"description", description}, {"type", "string"}});
  if (nonEmpty) {
    text["minLength"] = 1;
  }
  return text;
}

Json Int32() {
  return Schema({{"type", "integer"},
                 {"minimum", std::numeric_limits<std::int32_t>::min()},
                 {"maximum", std::numeric_limits<std::int32_t>::max()}});
}

// An object of the given members and no other, `required` among them.
Json Closed(std::string_view description, std::vector<std::string> required,
            Json properties) {
  Json object = Schema({{"description", description}, {"type", "object"}});
  if (!required.empty()) {
    object["required"] = Strings(required);
  }
  object["properties"] = std::move(properties);
  // This looks only at the "properties" beside it: a member that only a branch of "allOf" mentions
  // would still be refused. Callers must therefore pass every member the object can have, and
  // branches added later can only narrow them.
  object["additionalProperties"] = false;
  return object;
}

// A file's top-level object: `members` and the "$schema" an editor reads.
Json Document(std::string_view title, std::string_view description,
              std::vector<std::string> required, Json members,
              Json definitions) {
  // The object is closed, so the "$schema" member of a user's file has to be declared like the
  // others, or it would be reported as unknown.
  Json properties =
      Schema({{"$schema",
               Text("the schema this file follows, for editors; the workbench "
                    "ignores it")}});
  properties.update(members);
  Json document = Schema({{"$schema", kDraft}, {"title", title}});
  // Merges the closed object's keywords into the document. They share no key with "$schema" and
  // "title", so nothing is overwritten; "$schema" here names the draft, while the one in
  // `properties` describes a member of the file.
  document.update(
      Closed(description, std::move(required), std::move(properties)));
  document["definitions"] = std::move(definitions);
  return document;
}

Json List(std::string_view description, Json items, int minItems = 0,
          bool unique = false) {
  Json list = Schema({{"description", description}, {"type", "array"}});
  // A null `items` leaves the elements unrestricted here; AttributeEntry uses this for symbol
  // lists, whose elements PerAttribute restricts according to the attribute named.
  if (!items.is_null()) {
    list["items"] = std::move(items);
  }
  if (minItems > 0) {
    list["minItems"] = minItems;
  }
  if (unique) {
    list["uniqueItems"] = true;
  }
  return list;
}

std::vector<std::string> NumericNames() {
  std::vector<std::string> names;
  for (const AttributeInfo& attribute : Attributes()) {
    if (attribute.kind() == Kind::kNumeric) {
      names.emplace_back(attribute.name);
    }
  }
  return names;
}

// RuleSetSchema defines under this name and PerAttribute refers to it, so both must go through
// here. The prefix keeps an attribute's symbols apart from definitions such as "range".
std::string SymbolDefinition(const AttributeInfo& attribute) {
  return "symbol." + std::string(attribute.name);
}

// Applies `then` to an object whose member `key` is one of `names`.
Json When(std::string_view key, Json names, Json then) {
  // The "required" matters: "properties" alone also holds for an object without `key`, so an entry
  // that lacks its name would meet every branch's condition and collect the errors of all of them.
  Json condition = Schema({{"properties", Json::object()},
                           {"required", Strings({std::string(key)})}});
  condition["properties"][std::string(key)] = std::move(names);
  return Schema({{"if", std::move(condition)}, {"then", std::move(then)}});
}

// What an entry that names its attribute by `key` (a declaration, a
// predicate) takes for each attribute: for a symbolic one, "symbols" and
// `extra` list that attribute's symbols and `numeric` is not allowed; for a
// numeric one, neither "symbols" nor `extra` is allowed.
Json PerAttribute(std::string_view key, std::string_view numeric,
                  std::string_view extra) {
  Json branches = Json::array();
  for (const AttributeInfo& attribute : Attributes()) {
    if (attribute.kind() == Kind::kNumeric) {
      continue;
    }
    Json then = Schema({{"properties", Json::object()}});
    Json& members = then["properties"];
    const Json symbol = Ref(SymbolDefinition(attribute));
    members["symbols"] = Schema({{"items", symbol}});
    if (!extra.empty()) {
      members[std::string(extra)] = Schema({{"items", symbol}});
    }
    // The schema false accepts no value, so the member has to be absent.
    members[std::string(numeric)] = false;
    branches.push_back(
        When(key, Schema({{"const", std::string(attribute.name)}}), then));
  }
  Json then = Schema({{"properties", Schema({{"symbols", false}})}});
  if (!extra.empty()) {
    then["properties"][std::string(extra)] = false;
  }
  branches.push_back(
      When(key, Schema({{"enum", Strings(NumericNames())}}), then));
  return branches;
}

// Sets `object` to take exactly one of the members `a` and `b`. (A "oneOf"
// of the two would fail for a value that is no object at all, beside the
// error about its type.)
void OneOf(Json& object, std::string_view a, std::string_view b) {
  Json choices = Json::array();
  for (std::string_view key : {a, b}) {
    choices.push_back(Schema({{"required", Strings({std::string(key)})}}));
  }
  object["anyOf"] = std::move(choices);
  object["dependencies"] = Json::object();
  // One direction is enough, because an object with both members triggers it. With "symbols" as
  // `a` and "range" as `b`, an object with neither fails "anyOf", one with either alone passes,
  // and one with both fails here.
  object["dependencies"][std::string(a)] =
      Schema({{"not", Schema({{"required", Strings({std::string(b)})}})}});
}

// Minimum and maximum length together fix the array at two elements, so [5] and [1, 2, 3] fail.
// The order of the bounds is only described: [9, 3] passes the schema.
Json Range() {
  return Schema(
      {{"description", "[lower, upper], two integers, lower <= upper"},
       {"type", "array"},
       {"items", Ref("int32")},
       {"minItems", 2},
       {"maxItems", 2}});
}

Json AttributeName() {
  return Schema(
      {{"description", "an attribute of the deliver-set attribute map"},
       {"enum", Strings(AttributeNames())}});
}

// An entry that names its attribute by `key` and has either "symbols" (what
// `symbols` says) or, for a numeric attribute, the member `numeric`; and
// `extra`, when given, another list of the attribute's symbols.
Json AttributeEntry(std::string_view description, std::string_view key,
                    std::string_view symbols, const Member& numeric,
                    const std::optional<Member>& extra) {
  Json members = Schema({{key, Ref("attribute_name")},
                         {"symbols", List(symbols, nullptr, 1, true)},
                         numeric});
  if (extra) {
    members.update(Schema({*extra}));
  }
  Json entry = Closed(description, {std::string(key)}, std::move(members));
  OneOf(entry, "symbols", numeric.first);
  entry["allOf"] = PerAttribute(key, numeric.first,
                                extra ? extra->first : std::string_view());
  return entry;
}

// A "range" is one pair, not a list of pairs. "disabled" may be left out or empty, and its
// elements are held to the attribute's symbols in the vocabulary, not to those the entry lists in
// "symbols".
Json AttributeDeclaration() {
  return AttributeEntry(
      "an attribute: a symbolic one with \"symbols\", a numeric one with "
      "\"range\"",
      "name", "the symbols the attribute is declared with",
      {"range", Ref("range")},
      Member{"disabled",
             List("symbols of \"symbols\" that are declared and then "
                  "switched off (the tray of a device that is not fitted)",
                  nullptr, 0, true)});
}

Json Predicate() {
  return AttributeEntry(
      "holds when the deliver set's value of the attribute is one of "
      "\"symbols\" or in one of \"ranges\"",
      "attribute", "the symbols for which the predicate holds",
      {"ranges",
       List("the ranges in which the predicate holds", Ref("range"), 1)},
      std::nullopt);
}

Json Contradiction() {
  return Closed(
      "a combination that cannot be produced: holds when every predicate "
      "holds",
      {"label", "predicates"},
      Schema({{"label", Text("what a client sees of the report", true)},
              {"type", Schema({{"description", "0, 1 or 2; default 0"},
                               {"type", "integer"},
                               {"minimum", 0},
                               {"maximum", 2}})},
              {"description", Text("what the rule is about; default \"\"")},
              {"predicates", List("the predicates, all of which hold together",
                                  Ref("predicate"), 1)}}));
}

// An object of attribute names to values of each attribute's kind.
Json Settings(std::string_view description) {
  Json properties = Json::object();
  for (const AttributeInfo& attribute : Attributes()) {
    // Symbols are written out in place, because the job schema has no "symbol." definitions;
    // "int32" is defined there for the numeric attributes.
    properties[std::string(attribute.name)] =
        attribute.kind() == Kind::kNumeric
            ? Ref("int32")
            : Schema({{"enum", Strings(attribute.values)}});
  }
  return Closed(description, {}, std::move(properties));
}

// The outcomes are those of a resolution (model.h); the schema test holds
// them to what the workbench counts.
Json ExpectationSchema() {
  std::vector<std::string> outcomes;
  for (const Outcome outcome : kOutcomes) {
    outcomes.emplace_back(OutcomeName(outcome));
  }
  return Closed("what the deliver set must give; each member is optional", {},
                Schema({{"outcome", Schema({{"enum", Strings(outcomes)}})},
                        {"contradictions",
                         List("the labels of the contradictions the set holds",
                              Text("a contradiction's label", true), 0, true)},
                        {"values", Ref("values")}}));
}

Json DeliverSet() {
  return Closed(
      "a run of sheets produced and finished together", {"name", "settings"},
      Schema({{"name", Text("unique in the file", true)},
              {"note", Text("what the set shows")},
              {"settings", Ref("values")},
              {"queried",
               List("attributes the client leaves open for the resolution",
                    Ref("attribute_name"), 0, true)},
              {"expect", Ref("expect")}}));
}

}  // namespace

Json RuleSetSchema() {
  // Has to hold every name that Ref reaches from the members below: an attribute, for one, uses
  // "attribute_name" and "range", and "range" uses "int32".
  Json definitions = Schema({{"int32", Int32()},
                             {"range", Range()},
                             {"attribute_name", AttributeName()},
                             {"attribute", AttributeDeclaration()},
                             {"contradiction", Contradiction()},
                             {"predicate", Predicate()}});
  for (const AttributeInfo& attribute : Attributes()) {
    // The same test as in PerAttribute, so that each symbol definition referred to exists.
    if (attribute.kind() != Kind::kNumeric) {
      definitions[SymbolDefinition(attribute)] =
          Schema({{"description", "a symbol of " + std::string(attribute.name)},
                  {"enum", Strings(attribute.values)}});
    }
  }
  return Document(
      "brel rule set",
      "the attributes a printer line declares and the contradictions between "
      "their values",
      {"attributes", "contradictions"},
      Schema({{"name", Text("the printer line the rules are for")},
              {"attributes", List("the declared attributes, in declaration "
                                  "order",
                                  Ref("attribute"))},
              {"contradictions", List("the rules, in configuration order",
                                      Ref("contradiction"))}}),
      std::move(definitions));
}

// A job needs at least one deliver set. Its definitions leave out those of rule sets, such as
// "range" and "predicate", since no fragment used here refers to them.
Json JobSchema() {
  return Document(
      "brel job", "deliver sets to check and resolve against a rule set",
      {"deliver_sets"},
      Schema({{"deliver_sets",
               List("the deliver sets of the job", Ref("deliver_set"), 1)}}),
      Schema({{"int32", Int32()},
              {"attribute_name", AttributeName()},
              {"values",
               Settings("attribute name to a value: a symbol of a symbolic "
                        "attribute, \"TRUE\" or \"FALSE\" of a boolean, a "
                        "tray identifier, an integer of a numeric one")},
              {"deliver_set", DeliverSet()},
              {"expect", ExpectationSchema()}}));
}

}  // namespace kelv::workbench
