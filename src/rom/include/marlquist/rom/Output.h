#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace marlquist {

// Where the archive writer and the ROM builder put their bytes. Every call returns false on
// failure and records the reason in error(); after the first failure every later call fails
// too, so a caller may check once at the end. Positions count from the start of the output.
class Output {
public:
    virtual ~Output() = default;
    virtual bool write(const void* data, std::size_t length) = 0;
    virtual bool seek(std::uint64_t position) = 0;
    virtual std::uint64_t position() const = 0;
    // The size of everything written so far (the highest position reached).
    virtual std::uint64_t size() const = 0;
    // Empty while no call has failed.
    virtual const std::string& error() const = 0;
    bool failed() const { return !error().empty(); }
};

// A file created (or truncated) for reading and writing. create() gives nullptr and sets
// error to "<path>: <reason>" when the file cannot be created.
class FileOutput : public Output {
public:
    static std::unique_ptr<FileOutput> create(const std::string& path, std::string& error);
    ~FileOutput() override;
    // Flushes and closes; false (with error()) when that fails. Called by the destructor too.
    bool close();

    bool write(const void* data, std::size_t length) override;
    bool seek(std::uint64_t position) override;
    std::uint64_t position() const override { return position_; }
    std::uint64_t size() const override { return size_; }
    const std::string& error() const override { return error_; }

private:
    FileOutput(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    bool fail(const char* what, int err);

    int fd_;
    std::string path_;
    std::uint64_t position_ = 0;
    std::uint64_t size_ = 0;
    std::string error_;
};

// Bytes kept in memory, for tests. failAfter makes writes fail once that many bytes would be
// exceeded, to imitate a full disk.
class MemoryOutput : public Output {
public:
    explicit MemoryOutput(std::uint64_t failAfter = UINT64_MAX) : failAfter_(failAfter) {}
    bool write(const void* data, std::size_t length) override;
    bool seek(std::uint64_t position) override;
    std::uint64_t position() const override { return position_; }
    std::uint64_t size() const override { return bytes_.size(); }
    const std::string& error() const override { return error_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
    std::uint64_t failAfter_;
    std::string error_;
};

}  // namespace marlquist
