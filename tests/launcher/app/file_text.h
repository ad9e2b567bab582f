// The whole text of a file, or nothing when it cannot be read, as a /proc
// file of a process that has just ended (where a stream would throw).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

inline std::string FileText(const std::filesystem::path& file) {
  std::string text;
  if (FILE* in = std::fopen(file.c_str(), "re")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
    std::fclose(in);
  }
  return text;
}
