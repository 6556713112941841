// Ids of open text sources: random version-4 UUIDs in their 36-character
// hyphenated lower-case form.
#pragma once

#include <string>

namespace file_model::file_id {

std::string new_uuid_v4();

}  // namespace file_model::file_id
