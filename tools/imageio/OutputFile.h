#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace karvex::tools {

// One output of a tool, written as it is produced and made final by commit().
//
// A regular file (or a name that does not exist yet) is written into a temporary file beside
// it, which commit() renames over it: a failed or interrupted run leaves the old file as it
// was; a regular file whose permissions do not let this process write it (whatever its
// privilege) is refused and stays as it was. Symbolic links are followed to their target, so the
// link stays a link. Anything else (a FIFO, a terminal, a device) is written through in place, and
// so is this process's standard output, named "-" or by any path that leads to it (/dev/stdout).
// The temporary files of every open output are removed when the process is ended by SIGINT,
// SIGTERM, SIGHUP or SIGPIPE.
class OutputFile {
public:
    static constexpr char skStandardOutput[] = "-";

    OutputFile() = default;
    // Abandons an output that was not committed: its temporary file is removed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool open(const std::string& path, std::string& error);
    bool write(const uint8_t* data, size_t size, std::string& error);
    bool commit(std::string& error);

    bool isOpen() const { return fd >= 0; }
    // True when the output goes to this process's standard output.
    bool isStandardOutput() const { return standardOutput; }
    // True when `path` is "-" or an existing file that is this process's standard output.
    static bool namesStandardOutput(const std::string& path);

private:
    void abandon();

    int fd = -1;
    bool standardOutput = false;
    // The name as given, for messages, and the file it ends at.
    std::string name;
    std::string destination;
    std::string temporary;
    int slot = -1;
};

} // namespace karvex::tools
