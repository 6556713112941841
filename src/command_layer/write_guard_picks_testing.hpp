// For tests only: forgets every recorded dialog pick and generated file, so
// that each test starts from what it records itself.
#pragma once

namespace command_layer::write_guard {

void clear_records_for_test();

}  // namespace command_layer::write_guard
