#include "regex_analysis/model/regex_node.hpp"

namespace regex_analysis::model {

RegexNode RegexNode::make(std::string id, std::optional<std::string> parentId) {
  RegexNode n;
  n.id = std::move(id);
  n.parentId = std::move(parentId);
  return n;
}

const std::vector<ResultLine>& RegexNode::rows() const {
  static const std::vector<ResultLine> kNone;
  return rows_ ? *rows_ : kNone;
}

void RegexNode::set_rows(std::vector<ResultLine> rows) {
  rows_ = rows.empty() ? nullptr : std::make_shared<const std::vector<ResultLine>>(std::move(rows));
  ++resultsVersion;
}

void RegexNode::clear_rows() {
  rows_.reset();
  ++resultsVersion;
}

std::vector<ResultLine>& RegexNode::mutable_rows() {
  if (!rows_) {
    rows_ = std::make_shared<const std::vector<ResultLine>>();
  } else if (rows_.use_count() > 1) {
    rows_ = std::make_shared<const std::vector<ResultLine>>(*rows_);
  }
  // The node is the only holder now, so writing through it is safe.
  return const_cast<std::vector<ResultLine>&>(*rows_);
}

}  // namespace regex_analysis::model
