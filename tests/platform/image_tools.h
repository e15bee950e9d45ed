#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/block_device.h"

namespace torvik::test {

// A scratch directory removed with everything in it when the test ends.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs a shell command with mtools' geometry check off and TZ=UTC; returns its exit code
// and, when asked, what it printed on stdout.
int Run(const std::string& command, std::string* output = nullptr);
// Runs a command that must succeed (fails the current test otherwise).
std::string MustRun(const std::string& command);

std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
// Writes a file of `size` bytes made of the marker "FILEDATA" repeated, with the given
// last-write time ("1994-01-01 12:00:00", UTC).
void WriteMarkedFile(const std::string& path, std::size_t size, const std::string& mtime = {});
inline constexpr char kFileMarker[] = "FILEDATA";

// Passes every read to another device and keeps the ranges read and whether any byte
// of a file (the marker) was among them.
class RecordingDevice : public BlockDevice {
 public:
  explicit RecordingDevice(std::unique_ptr<BlockDevice> inner) : inner_(std::move(inner)) {}
  std::uint64_t Size() const override { return inner_->Size(); }
  bool IsReadOnly() const override { return inner_->IsReadOnly(); }

  struct Range {
    std::uint64_t offset;
    std::uint64_t length;
  };
  std::vector<Range>* ranges = nullptr;  // owned by the test, outlives the volume
  bool* saw_file_data = nullptr;

 protected:
  bool DoRead(std::uint64_t offset, std::span<std::uint8_t> out) override;
  bool DoWrite(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    return inner_->Write(offset, data);
  }

 private:
  std::unique_ptr<BlockDevice> inner_;
};

}  // namespace torvik::test
