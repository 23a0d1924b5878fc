#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "marlquist/rom/ErrorState.h"

namespace marlquist {

// Where the archive writer and the ROM builder put their bytes. Every call returns false on
// failure and records the reason in the operation's ErrorState; after the first failure every
// later call fails too, so a caller may check once at the end. Positions count from the start
// of the output.
class Output {
  public:
    explicit Output(ErrorState& errors) : errors_(errors) {}
    virtual ~Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    virtual bool write(const void* data, std::size_t length) = 0;
    virtual bool seek(std::uint64_t position) = 0;
    virtual std::uint64_t position() const = 0;
    // The size of everything written so far (the highest position reached).
    virtual std::uint64_t size() const = 0;

    bool failed() const { return errors_.failed(); }
    // Empty while no call has failed.
    const std::string& error() const { return errors_.message(); }

  protected:
    ErrorState& errors_;
};

// How FileOutput makes its temporary file.
enum class TemporaryFileKind {
    // A file without a name (O_TMPFILE), which the system forgets by itself when the process
    // dies, even by SIGKILL; it gets a name only at the commit. Where the file system cannot
    // make one, a named file as below.
    UnnamedWhereSupported,
    // A hidden named file beside the target, removed on failure and, in a process that called
    // RemoveTemporaryFilesOnSignals, on SIGINT, SIGTERM and SIGHUP.
    Named,
};

// The ROM file. A regular file, or a name not taken yet, is written as a new temporary file in
// the same folder, which replaces the target only when commit() has closed it whole: a build
// that fails, or runs alongside another into the same name, never leaves a partial or mixed
// ROM, and the file it would replace stays as it was. Anything else that exists under the name
// (a device such as /dev/full, a FIFO) is opened and written in place.
class FileOutput : public Output {
  public:
    explicit FileOutput(ErrorState& errors,
                        TemporaryFileKind kind = TemporaryFileKind::UnnamedWhereSupported)
        : Output(errors), kind_(kind) {}
    // Without a successful commit(): closes, and removes the temporary file.
    ~FileOutput() override;

    // Opens the output for path; false (recorded as "<path>: <reason>") when it cannot be had.
    bool open(const std::string& path);
    // Closes the file and, for a temporary one, renames it over the target. Only then is the
    // output complete: a full disk or a network file system may report its error at the close.
    bool commit();

    bool write(const void* data, std::size_t length) override;
    bool seek(std::uint64_t position) override;
    std::uint64_t position() const override { return position_; }
    std::uint64_t size() const override { return size_; }

  private:
    bool openInPlace();
    bool openTemporary();
    bool openUnnamed(const std::string& folder);
    bool nameUnnamed();
    bool closeFile();
    void discardTemporary();

    TemporaryFileKind kind_;
    int fd_ = -1;
    bool unnamed_ = false;   // fd_ is an O_TMPFILE file, not yet linked to a name
    int registered_ = -1;    // the temporary name's slot for removal on a signal
    std::string path_;       // the name the user chose
    std::string target_;     // the file a temporary one replaces (links resolved)
    std::string temporary_;  // empty when writing in place, or once renamed
    std::uint64_t position_ = 0;
    std::uint64_t size_ = 0;
};

}  // namespace marlquist
