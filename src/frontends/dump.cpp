/*
 * Writes three stored assets as separate binary files into one directory, creating it first if
 * needed. Each file is atomic by itself, but the set is not.
 */
#include "frontends/dump.h"

#include <filesystem>
#include <system_error>

#include "data/assets.h"
#include "data/data_block.h"
#include "frontends/atomic_file.h"

namespace ag {

bool dump_assets(const std::string& dir, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "cannot create directory '" + dir + "': " + ec.message();
    return false;
  }
  const std::filesystem::path base(dir);
  const DataBlock block = DataBlock::stored();
  const auto mask = assets::title_mask();
  const auto store = assets::picture_store();
  // The && chain stops at the first failure, whose message stays in `error`; files written before
  // it remain.
  return write_file_atomically((base / "data_block.bin").string(), block.bytes().data(), block.bytes().size(), error) &&
         write_file_atomically((base / "title_mask.bin").string(), mask.data(), mask.size(), error) &&
         write_file_atomically((base / "picture_store.bin").string(), store.data(), store.size(), error);
}

}  // namespace ag
