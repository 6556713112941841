/*
 * Builds JSON Schema pieces as plain JSON values, from the bottom up: a base with a type and
 * perhaps a description, to which the other builders add their keys. The modifiers take their
 * schema by value and return it changed, so calls can be nested and a piece used twice without one
 * use affecting the other.
 */
#include "mcp/tools/schema.hpp"

#include <string>

namespace mcp::tools::schema {
namespace {

Json typed(std::string_view type, std::string_view description) {
  Json j = Json::object();
  j["type"] = std::string(type);
  if (!description.empty()) j["description"] = std::string(description);
  return j;
}

Json property_map(Properties properties) {
  // Starting from an object makes an empty list come out as {} and not null. A repeated name keeps
  // the last schema.
  Json j = Json::object();
  for (const Property& p : properties) j[std::string(p.name)] = p.schema;
  return j;
}

// Keeps the given order, and an empty list gives [], not null.
Json name_list(Names names) {
  Json j = Json::array();
  for (std::string_view n : names) j.push_back(std::string(n));
  return j;
}

}  // namespace

Json string(std::string_view description) { return typed("string", description); }
Json integer(std::string_view description) { return typed("integer", description); }
Json boolean(std::string_view description) { return typed("boolean", description); }

Json array_of(Json items, std::string_view description) {
  Json j = typed("array", description);
  j["items"] = std::move(items);
  return j;
}

Json strings(std::string_view description) { return array_of(string(), description); }

Json object(Properties properties, std::string_view description) {
  Json j = typed("object", description);
  j["properties"] = property_map(properties);
  return j;
}

Json object_requiring(Properties properties, Names required, std::string_view description) {
  Json j = object(properties, description);
  j["required"] = name_list(required);
  return j;
}

Json nullable(Json object_schema) {
  // Replaces only "type"; the properties and any "required" list stay.
  object_schema["type"] = Json::array({"object", "null"});
  return object_schema;
}

Json with_default(Json property, Json value) {
  property["default"] = std::move(value);
  return property;
}

Json with_enum(Json property, Names values) {
  property["enum"] = name_list(values);
  return property;
}

Json session() { return string(); }

Json input(Properties properties, Names required) {
  // "required" is written even when the list is empty.
  Json j = input_without_required(properties);
  j["required"] = name_list(required);
  return j;
}

Json input_without_required(Properties properties) {
  Json j = Json::object();
  j["type"] = "object";
  j["properties"] = property_map(properties);
  return j;
}

}  // namespace mcp::tools::schema
