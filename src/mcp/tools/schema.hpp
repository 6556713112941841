// Small builders for the argument schemas of the tool catalogue. They write
// only the keywords the catalogue uses (type, description, default, enum,
// items, minItems, oneOf, properties, required); an empty description means
// the property has no "description" key at all.
#pragma once

#include <initializer_list>
#include <string_view>

#include <nlohmann/json.hpp>

namespace mcp::tools::schema {

using Json = nlohmann::json;

struct Property {
  std::string_view name;
  Json schema;
};
using Properties = std::initializer_list<Property>;
using Names = std::initializer_list<std::string_view>;

Json string(std::string_view description = {});
Json integer(std::string_view description = {});
Json boolean(std::string_view description = {});
Json array_of(Json items, std::string_view description = {});
Json strings(std::string_view description = {});  // an array of strings

// A nested object schema: with no "required" key, or with the given list.
Json object(Properties properties, std::string_view description = {});
Json object_requiring(Properties properties, Names required, std::string_view description = {});
// An object that may also be given as null: "type" ["object", "null"].
Json nullable(Json object_schema);

Json with_default(Json property, Json value);
Json with_enum(Json property, Names values);

// The optional session argument: "type" "string" and nothing else.
Json session();

// A tool's whole input schema, with a "required" list (possibly empty) or
// without the key.
Json input(Properties properties, Names required);
Json input_without_required(Properties properties);

}  // namespace mcp::tools::schema
