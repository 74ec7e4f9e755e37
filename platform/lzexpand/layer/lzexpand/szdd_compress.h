// The SZDD compressor, for the tool that builds setup disks: what the layer's
// decoder (and the platform's own EXPAND) reads back byte for byte.
#pragma once

#include "kernel/types.h"

#include <span>
#include <vector>

namespace w16 {

// The whole file: header (with the character that the '_' of the compressed
// file's name replaces, or 0) and data. Inputs past 4 GiB do not fit the
// header's length and give an empty result.
std::vector<BYTE> CompressSzdd(std::span<const BYTE> data, char missingLastChar);

} // namespace w16
