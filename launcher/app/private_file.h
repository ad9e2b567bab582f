// A file that only the user can read, in a folder of its own that only the
// user can enter: how a secret reaches a program that reads it from a file.
#pragma once

#include <memory>
#include <string>

class PrivateFile {
 public:
  // Writes `text` to `name` in a new folder inside `parent`; null when that
  // cannot be done, with nothing left behind.
  static std::unique_ptr<PrivateFile> Create(const std::string& parent, const std::string& name,
                                             const std::string& text);
  // Removes the file and its folder.
  ~PrivateFile();
  PrivateFile(const PrivateFile&) = delete;
  PrivateFile& operator=(const PrivateFile&) = delete;

  const std::string& Path() const { return path; }

 private:
  PrivateFile(std::string folder, std::string path);

  std::string folder;
  std::string path;
};
