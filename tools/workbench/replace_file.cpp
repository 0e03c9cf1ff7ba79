#include "replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace kelv::workbench {
namespace {

std::string Reason(int number) {
  return std::generic_category().message(number);
}

// The permissions of the file at `path`, or those the process gives a new
// file when there is none.
mode_t ModeFor(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    return status.st_mode & 07777;
  }
  // The mask can only be read by setting it; the workbench runs one thread.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool ReplaceFile(const std::string& path, std::string_view text,
                 std::string& error) {
  namespace fs = std::filesystem;
  std::error_code code;
  fs::path target = path;
  if (fs::is_symlink(fs::symlink_status(target, code))) {
    target = fs::canonical(target, code);
    if (code) {
      error = "cannot follow the link " + path + ": " + code.message();
      return false;
    }
  }
  const fs::path directory =
      target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Built piece by piece: g++ 12 at -O3 misreads "." + std::string as an
  // overlapping copy (-Wrestrict).
  std::string name = ".";
  name += target.filename().string();
  name += ".XXXXXX";
  std::string temporary = (directory / name).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    error =
        "cannot create a file in " + directory.string() + ": " + Reason(errno);
    return false;
  }
  bool written = ::fchmod(fd, ModeFor(target)) == 0 && WriteAll(fd, text) &&
                 ::fsync(fd) == 0;
  int number = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    number = errno;
  }
  if (written && ::rename(temporary.c_str(), target.c_str()) == 0) {
    return true;
  }
  if (written) {
    number = errno;
  }
  ::unlink(temporary.c_str());
  error = "cannot write " + path + ": " + Reason(number);
  return false;
}

}  // namespace kelv::workbench
