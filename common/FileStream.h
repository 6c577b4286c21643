// A stream over an open disk file with 64-bit positions, optionally
// restricted to a region of the file.
#ifndef FILESTREAM_H
#define FILESTREAM_H

#include <cstdio>

#include "Stream.h"

class FileStream : public Stream
{
protected:
    FILE *fp;
    std::string mode;
    uint64_t file_size;     // size of the region
    uint64_t file_pos;      // relative to region_start
    uint64_t capacity;      // bound for Resize
    uint64_t region_start;
    uint64_t real_size;     // length of the file when it was opened
    std::string path;

private:
    // Last transfer on the handle; switching between reading and writing
    // requires a seek in between on an update stream.
    enum LastOp { OP_NONE, OP_READ, OP_WRITE };
    LastOp last_op;

    bool PrepareTransfer(LastOp op);

public:
    explicit FileStream(const std::string &mode);
    virtual ~FileStream();

    FileStream(const FileStream &) = delete;
    FileStream &operator=(const FileStream &) = delete;

    virtual bool LoadFromFile(const std::string &path, bool show_error = true) override;
    virtual uint8_t *Save(uint64_t *psize) override;
    virtual bool SaveToFile(const std::string &path, bool show_error = true, bool build_path = false) override;

    virtual uint64_t GetSize() const override;
    virtual bool Resize(uint64_t size) override;
    virtual bool Read(void *buf, uint64_t size) override;
    virtual bool Write(const void *buf, uint64_t size) override;
    virtual bool Seek(int64_t offset, int origin) override;
    virtual uint64_t Tell() override;

    // Creates a new file named prefix followed by `letters` random ASCII
    // letters (A-Z, a-z) and opens it for reading and writing. The name is
    // claimed exclusively: never an existing file or link, new letters when
    // it is taken. *created receives the name (also the last one tried on
    // failure). False when the file cannot be created; prints nothing.
    bool CreateTemp(const std::string &prefix, size_t letters, std::string *created);

    // Closes the file and opens it again with a new mode.
    virtual bool Reopen(const std::string &new_mode);

    // Closes the file if one is open and clears the sizes. False when the
    // data written could not be flushed to the file or the close failed.
    bool Reset();
    // Closes the file if one is open; the same result as Reset. The
    // destructor closes too, but cannot report a failure.
    bool Close();
    bool IsOpen() const { return fp != nullptr; }

    bool SetRegion(uint64_t start, uint64_t size);
};

#endif
