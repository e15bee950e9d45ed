/*
 * Helpers for tests that build disk images with shell tools. They provide a scratch directory that
 * removes itself, command runners that return the exit code and capture stdout, whole-file byte
 * I/O, and files filled with a marker. RecordingDevice wraps another block device, logs each
 * successful read, and notes whether the marker was seen in one.
 */
#include "tests/platform/image_tools.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace torvik::test {

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable buffer. On
  // failure the test is marked failed, but path_ still takes the unchanged template.
  std::string tmpl = (std::filesystem::temp_directory_path() / "torvik-fat-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

int Run(const std::string& command, std::string* output) {
  ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
  ::setenv("TZ", "UTC", 1);
  // Stderr is discarded, so output holds only stdout. The variables set above are inherited by the
  // child shell.
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  const int status = ::pclose(pipe);
  if (output != nullptr) *output = std::move(text);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MustRun(const std::string& command) {
  std::string output;
  const int rc = Run(command, &output);
  EXPECT_EQ(rc, 0) << command;
  return output;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  // Opened at the end, tellg gives the file size. A file that fails to open yields an empty
  // vector.
  std::vector<std::uint8_t> bytes(in ? static_cast<std::size_t>(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void WriteMarkedFile(const std::string& path, std::size_t size, const std::string& mtime) {
  std::string data;
  while (data.size() < size) data += kFileMarker;
  data.resize(size);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
  if (!mtime.empty()) MustRun("touch -d '" + mtime + "' '" + path + "'");
}

bool RecordingDevice::DoRead(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (!inner_->Read(offset, out)) return false;
  if (ranges != nullptr) ranges->push_back({offset, out.size()});
  if (saw_file_data != nullptr) {
    const std::string_view bytes(reinterpret_cast<const char*>(out.data()), out.size());
    // Only a marker lying wholly inside one read is noticed; one split across two reads is not.
    if (bytes.find(kFileMarker) != std::string_view::npos) *saw_file_data = true;
  }
  return true;
}

}  // namespace torvik::test
