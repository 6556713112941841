// A command answer that is still being rendered while its first parts are
// sent: a JSON object of text members, each text handed over in parts, in
// order, by a source that renders the next parts as the earlier ones go
// out. A command makes one only when its caller can send it (the bridge);
// everything that can fail is checked before it answers, so the parts are
// only rendered, never refused.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace command_layer {

// The text of one member, in parts.
class TextSource {
 public:
  virtual ~TextSource() = default;
  // Replaces `part` with the next part of the text; false, with `part`
  // empty, once the text has ended. A fault is thrown. What `part` holds
  // when it is called is the part before, sent: the source may keep its
  // room for later parts.
  virtual bool next(std::string& part) = 0;
  // Whether the parts come already escaped as the body of a JSON string
  // (each one cut where the escapes of the parts are the escape of the
  // whole), so that the sender only writes them.
  virtual bool escaped() const { return false; }
};

struct StreamedJson {
  std::vector<std::pair<std::string, std::unique_ptr<TextSource>>> members;  // in the object's order
};

// Where a command leaves its streamed answer; its reply's value is then
// passed over.
struct StreamedSlot {
  std::shared_ptr<StreamedJson> answer;
};

}  // namespace command_layer
