/*
 * Makes a new folder inside a parent, writes one file into it holding the given text, and hands
 * back an owner that removes both. Create either returns a complete file or undoes its partial
 * work and returns null. The destructor unlinks the file before removing the folder, because rmdir
 * only removes an empty folder.
 */
#include "app/private_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// write may take fewer bytes than asked, so it is called again from where it stopped; a return of
// 0 or less ends the loop with false.
bool WriteAll(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

PrivateFile::PrivateFile(std::string folder, std::string path)
    : folder(std::move(folder)), path(std::move(path)) {}

std::unique_ptr<PrivateFile> PrivateFile::Create(const std::string& parent, const std::string& name,
                                                 const std::string& text) {
  // mkdtemp makes the folder with mode 0700, whatever the umask.
  std::string folder = parent + "/pellucard-XXXXXX";
  if (!mkdtemp(folder.data())) return nullptr;
  std::string path = folder + "/" + name;
  // O_EXCL and O_NOFOLLOW make the open fail when the name already exists or is a symbolic link.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  const bool written = fd >= 0 && fchmod(fd, 0600) == 0 && WriteAll(fd, text);
  if (fd >= 0) close(fd);
  if (!written) {
    // On a failed open the unlink finds nothing and fails, which is harmless; rmdir then removes
    // the folder, which is empty.
    unlink(path.c_str());
    rmdir(folder.c_str());
    return nullptr;
  }
  return std::unique_ptr<PrivateFile>(new PrivateFile(std::move(folder), std::move(path)));
}

PrivateFile::~PrivateFile() {
  unlink(path.c_str());
  rmdir(folder.c_str());
}
