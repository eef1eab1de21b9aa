#pragma once

#include "editor/product_info.h"

// The product's own record: the one place that holds its notice, addresses, description and the
// credits of the libraries and typefaces this build links or ships.
namespace TolvaneConfig {

extern const BK::ProductInfo kProductInfo;

}  // namespace TolvaneConfig
