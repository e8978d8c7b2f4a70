#pragma once
// Whole files in and out, for the content library and its users: the
// readers and the replacing writer live in types/ so that every library
// (the TLS set-up's trust file included) checks files the same way.

#include "types/files.h"

namespace qm::content {

using qm::default_file_limit;
using qm::open_regular_file;
using qm::read_file_bytes;
using qm::RegularFile;
using qm::size_text;
using qm::write_file_replacing;

} // namespace qm::content
