/*
 * Sends an output either to standard output or through an AtomicFile, and finds command-line
 * outputs that would overwrite each other. open() makes the choice that stream() and commit()
 * follow, so it has to come first. The conflict check turns each path into an Identity, whose key
 * is equal for two names of the same place, and compares the keys pairwise.
 */
#include "app/output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "app/cli.h"
#include "picture/message.h"

namespace ag {

bool OutputFile::open(const std::string& path, std::string& error) {
  standard_output_ = names_standard_output(path);
  return standard_output_ || file_.open(path, error);
}

std::FILE* OutputFile::stream() { return standard_output_ ? stdout : file_.stream(); }

bool OutputFile::commit(std::string& error) {
  if (!standard_output_) return file_.commit(error);
  // A write may have failed long before: ferror() still reports it while fflush() succeeds, and
  // errno then stays 0, so the message says "a write failed" instead of naming a stale error.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    error = std::string("cannot write standard output: ") + (errno ? std::strerror(errno) : "a write failed");
    return false;
  }
  return true;
}

namespace {

// What an output ends in: a file's device and inode, or, for a name that
// does not exist yet, its directory's real path and its name.
struct Identity {
  bool shared = false;      // a character device: any number may write to it
  bool descriptor = false;  // "-" or /dev/stdout: written in place, one after the other
  std::string key;
  std::string directory;  // the key of the directory it is in
};

std::string inode_key(const struct stat& st) {
  return "i" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// The prefixes keep the kinds of key apart: "i" for device and inode, "p" for a path that stat()
// cannot read.
std::string directory_key(const std::string& dir) {
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 ? inode_key(st) : "p" + dir;
}

Identity identity_of(const std::string& path) {
  Identity id;
  struct stat st {};
  std::optional<int> fd = names_standard_output(path) ? std::optional<int>(STDOUT_FILENO) : descriptor_named(path);
  id.descriptor = fd.has_value();
  // stat() follows links, so a link and its existing target get the same key.
  if (fd ? ::fstat(*fd, &st) == 0 : ::stat(path.c_str(), &st) == 0) {
    id.shared = S_ISCHR(st.st_mode);
    id.key = inode_key(st);
  } else if (fd) {
    id.key = "fd" + std::to_string(*fd);
  }
  // The directory stays empty for a descriptor, which the --frames check then passes over.
  if (fd) return id;
  std::string why;
  const std::string target = resolve_links(path, why).value_or(path);
  const std::string dir = directory_of(target);
  char real[PATH_MAX];
  const std::string real_dir = ::realpath(dir.c_str(), real) ? std::string(real) : dir;
  id.directory = directory_key(real_dir);
  // A file yet to be created has no inode: out/a and ./out/a still match through the real path of
  // their directory.
  if (id.key.empty()) id.key = "p" + real_dir + "/" + name_of(target);
  return id;
}

}  // namespace

std::optional<std::string> conflicting_outputs(const Options& o) {
  struct Named {
    std::string option;
    std::string path;
  };
  std::vector<Named> outputs;
  for (Named n : {Named{"--trace", o.trace_path}, Named{"--save-keys", o.save_keys_path},
                  Named{"--record", o.record_path}})
    if (!n.path.empty()) outputs.push_back(std::move(n));
  auto shown = [](const Named& n) { return "'" + n.option + " " + escaped(n.path) + "'"; };
  std::vector<Identity> ids;
  for (const Named& n : outputs) ids.push_back(identity_of(n.path));
  // Two descriptors may share a key, but "-" redirected to the file that --record names is a
  // conflict, since only one of them is a descriptor.
  for (std::size_t a = 0; a < outputs.size(); ++a)
    for (std::size_t b = a + 1; b < outputs.size(); ++b)
      if (!ids[a].shared && !(ids[a].descriptor && ids[b].descriptor) && ids[a].key == ids[b].key)
        return shown(outputs[a]) + " and " + shown(outputs[b]) + " name the same file; give each its own";
  if (!o.frames_dir.empty()) {
    const Named frames{"--frames", o.frames_dir};
    const Identity dir = identity_of(o.frames_dir);
    for (std::size_t a = 0; a < outputs.size(); ++a) {
      if (ids[a].shared) continue;
      if (ids[a].key == dir.key)
        return shown(outputs[a]) + " and " + shown(frames) + " name the same place; give each its own";
      if (!ids[a].directory.empty() && ids[a].directory == dir.key)
        return shown(outputs[a]) + " is inside " + shown(frames) +
               ", which is to hold the frames alone; write it elsewhere";
    }
  }
  return std::nullopt;
}

}  // namespace ag
