#pragma once
// Where an encoder's bytes go: a memory buffer or a file, with write failures reported as
// errors the user can read.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace plot_utils {

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual void write(const void* data, std::size_t size) = 0;
};

class MemorySink final : public ByteSink {
  public:
    void write(const void* data, std::size_t size) override;
    std::vector<std::uint8_t> bytes;
};

// Writes to a file, replacing it. Throws lifetable_core::Error when the file cannot be
// opened or written; `close` reports a failure of the last bytes.
class FileSink final : public ByteSink {
  public:
    explicit FileSink(const std::filesystem::path& file);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    void write(const void* data, std::size_t size) override;
    void close();

  private:
    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
};

}  // namespace plot_utils
