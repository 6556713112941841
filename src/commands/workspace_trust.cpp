/*
 * Decides trust by content: a workspace file is trusted when the SHA-256 digest of its present
 * bytes is in the list kept in the preferences, so changing one byte ends the match wherever the
 * file lies. Adding and checking trust share one read that returns the bytes together with their
 * digest, and then record the commands found in those bytes as trusted in the shared consent
 * registry. The list is stored; the grants go into the running process's state and are recorded
 * again by a later successful check.
 */
#include "commands/workspace_trust.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "command_layer/prefs.hpp"
#include "commands/command_consent.hpp"
#include "file_model/regular_file.hpp"
#include "util/hex_text.hpp"

namespace commands::workspace_trust {

namespace {

bool holds(const std::vector<std::string>& list, const std::string& digest) {
  return std::find(list.begin(), list.end(), digest) != list.end();
}

// A trusted file's commands may run for the rest of the process: the ones
// in the very bytes whose digest is trusted, so a file changed after it was
// hashed grants nothing it did not hold then.
void grant_commands(command_layer::SharedState& state, const std::string& bytes) {
  auto* consent = state.find<command_consent::ConsentRegistry>();
  // With no registry, or when its lock cannot be had, nothing is granted and the calling command
  // still succeeds.
  if (!consent) return;
  auto lock = consent->lock_for_command();
  if (!lock) return;
  for (const auto& c : command_consent::workspace_commands(bytes)) (*lock)->record(c, command_consent::Decision::Trust);
}

}  // namespace

std::expected<ReadWorkspace, std::string> read_workspace(const std::string& path) {
  namespace rf = file_model::regular_file;
  // Only a regular file within the cap is read: a FIFO neither blocks the
  // command nor a device such as /dev/zero fills memory.
  auto bytes = rf::read_regular(path, kWorkspaceFileCap);
  if (!bytes) {
    rf::ReadError e = bytes.error();
    e.err = rf::folder_errno(e.err, path);
    return std::unexpected(fmt::format("Cannot read workspace file: {}", rf::read_error(e, path, kWorkspaceFileCap)));
  }
  ReadWorkspace out;
  out.bytes = std::move(*bytes);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(out.bytes.data(), out.bytes.size(), md, &len, EVP_sha256(), nullptr);
  // SHA-256 fills 32 bytes, so the digest is 64 lower-case hex characters. The trust list holds
  // this text form, and lookups compare it exactly.
  out.digest = util::hex_lower(md, len);
  return out;
}

void register_workspace_trust_commands(command_layer::CommandRegistry& registry) {
  using command_layer::Args;
  using command_layer::CommandContext;
  using command_layer::Json;
  using command_layer::Mode;
  using command_layer::Reply;

  registry.add("workspace_list_trusted", Mode::Sync, [](const Args&, CommandContext&) -> Reply {
    return Json(command_layer::prefs::load().workspace.trusted_tvbatch_hashes);
  });

  registry.add("workspace_remove_trust", Mode::Sync, [](const Args& args, CommandContext&) -> Reply {
    SABLEMOOR_TRY(auto hash, args.required<std::string>("hash"));
    auto p = command_layer::prefs::load();
    auto& list = p.workspace.trusted_tvbatch_hashes;
    auto before = list.size();
    // Removes every equal entry. The hash must be spelled as it was stored, since upper-case hex
    // would not match.
    std::erase(list, hash);
    // An unknown hash counts as success, and the preferences are not written.
    if (list.size() == before) return nullptr;
    if (auto r = command_layer::prefs::save(p); !r) return std::unexpected(r.error());
    return nullptr;
  });

  registry.add("workspace_add_trust", Mode::Sync, [](const Args& args, CommandContext& ctx) -> Reply {
    SABLEMOOR_TRY(auto path, args.required<std::string>("filePath"));
    SABLEMOOR_TRY(auto read, read_workspace(path));
    const std::string& digest = read.digest;
    auto p = command_layer::prefs::load();
    // Adding a trusted file again stores no duplicate and skips the save, but still grants its
    // commands below.
    if (!holds(p.workspace.trusted_tvbatch_hashes, digest)) {
      p.workspace.trusted_tvbatch_hashes.push_back(digest);
      if (auto r = command_layer::prefs::save(p); !r) return std::unexpected(r.error());
    }
    // Placed after the save, so that a digest that could not be stored grants nothing.
    grant_commands(ctx.state, read.bytes);
    return digest;
  });

  registry.add("workspace_check_trust", Mode::Sync, [](const Args& args, CommandContext& ctx) -> Reply {
    SABLEMOOR_TRY(auto path, args.required<std::string>("filePath"));
    SABLEMOOR_TRY(auto read, read_workspace(path));
    const std::string& digest = read.digest;
    bool trusted = holds(command_layer::prefs::load().workspace.trusted_tvbatch_hashes, digest);
    // Checking is more than a query: a match also grants the file's commands, which is how stored
    // trust takes effect in a new process.
    if (trusted) grant_commands(ctx.state, read.bytes);
    Json out = Json::object();
    out["hash"] = digest;
    out["isTrusted"] = trusted;
    return out;
  });
}

}  // namespace commands::workspace_trust
