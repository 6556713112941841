/*
 * Swaps a node's shared row store as a whole, so node copies holding the old store keep their
 * rows; a null pointer stands for no rows.
 */
#include "regex_analysis/model/regex_node.hpp"

namespace regex_analysis::model {

RegexNode RegexNode::make(std::string id, std::optional<std::string> parentId) {
  RegexNode n;
  n.id = std::move(id);
  n.parentId = std::move(parentId);
  return n;
}

const NodeRows& RegexNode::rows() const {
  // One shared empty store lets the call return a reference even when the pointer is null.
  static const NodeRows kNone;
  return rows_ ? *rows_ : kNone;
}

void RegexNode::set_rows(NodeRows rows) {
  rows_ = rows.empty() ? nullptr : std::make_shared<const NodeRows>(std::move(rows));
  ++resultsVersion;
}

void RegexNode::clear_rows() {
  rows_.reset();
  ++resultsVersion;
}

void RegexNode::edit_rows(const std::function<void(std::vector<ResultLine>&)>& edit) {
  std::vector<ResultLine> list = rows().to_vector();
  edit(list);
  rows_ = list.empty() ? nullptr : std::make_shared<const NodeRows>(NodeRows::of(list));
}

}  // namespace regex_analysis::model
