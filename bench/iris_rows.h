// The iris data as lines "label v1 v2 v3 v4", label 0..2.
#pragma once

namespace dulmet_bench {

const char* iris_rows();

}  // namespace dulmet_bench
