/*
 * Remembers which commands the user allowed, once or lastingly, and lists the commands that a
 * workspace text holds. Both parts trim a command to the same key, so blanks around it make no
 * difference. The grants take no lock here.
 */
#include "commands/command_consent.hpp"

#include "util/json_reader.hpp"
#include "util/unicode_space.hpp"

namespace commands::command_consent {

namespace {
std::string key(std::string_view command) { return std::string(util::trim_unicode(command)); }
}  // namespace

void Grants::record(std::string_view command, Decision decision) {
  std::string k = key(command);
  if (k.empty()) return;
  if (decision == Decision::Trust) {
    // Trust replaces a waiting one-time grant, and a trusted command gets no new one, so record
    // leaves no command in both sets.
    once.erase(k);
    trusted.insert(std::move(k));
  } else if (!trusted.contains(k)) {
    once.insert(std::move(k));
  }
}

bool Grants::consume(std::string_view command) {
  std::string k = key(command);
  if (trusted.contains(k)) return true;
  // The erase is both test and use: a second call finds nothing and answers false.
  return once.erase(k) > 0;
}

std::vector<std::string> workspace_commands(std::string_view text) {
  std::vector<std::string> out;
  auto parsed = util::json::parse(text);
  if (!parsed || !parsed->root().is_object()) return out;
  const auto& doc = parsed->root();
  auto entries = doc.find("entries");
  if (entries == doc.end() || !entries->is_array()) return out;
  for (const auto& e : *entries) {
    if (!e.is_object()) continue;
    auto type = e.find("sourceType");
    auto command = e.find("sourceCommand");
    if (type == e.end() || *type != "command" || command == e.end() || !command->is_string()) continue;
    std::string k = key(command->get_ref<const std::string&>());
    // Document order and duplicates are kept.
    if (!k.empty()) out.push_back(std::move(k));
  }
  return out;
}

}  // namespace commands::command_consent
