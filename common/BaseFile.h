// Base class of every file format, stream and the INI reader: one calling
// pattern for loading, saving, decompiling and compiling, with the
// file-level operations and byte-order helpers built on top.
#ifndef BASEFILE_H
#define BASEFILE_H

#include <cstdint>
#include <string>
#include <vector>

class TiXmlDocument;

class BaseFile
{
protected:
    bool big_endian = false;

public:
    virtual ~BaseFile() {}

    virtual bool Load(const uint8_t *buf, uint64_t size);
    virtual bool LoadFromFile(const std::string &path, bool show_error = true);
    virtual TiXmlDocument *Decompile() const;
    // The document is borrowed; it is not const so that an override can
    // walk it through TiXmlHandle.
    virtual bool Compile(TiXmlDocument *doc, bool big_endian = false);
    virtual bool DecompileToFile(const std::string &path, bool show_error = true, bool build_path = false);
    virtual bool CompileFromFile(const std::string &path, bool show_error = true, bool big_endian = false);
    // Compiles the XML text of size bytes at data (which need not end with a
    // NUL) exactly as CompileFromFile compiles a file holding those bytes,
    // path naming it in the messages. A null data stands for a file that
    // could not be opened or read, and is reported as CompileFromFile
    // reports one.
    bool CompileFromText(const uint8_t *data, uint64_t size, const std::string &path, bool show_error = true,
                         bool big_endian = false);
    virtual uint8_t *Save(uint64_t *psize);
    virtual bool SaveToFile(const std::string &path, bool show_error = true, bool build_path = false);

    // Byte order of file fields; all formats here are little-endian.
    uint16_t val16(uint16_t v) const;
    uint32_t val32(uint32_t v) const;
    uint64_t val64(uint64_t v) const;
    float val_float(float f) const;
    void copy_float(void *dst, float f) const;

    // Offset and string-table helpers for images that refer to their parts
    // by 32-bit offsets from a base. They trust their arguments.
    uint8_t *GetOffsetPtr(const void *base, uint32_t offset, bool native = false) const;
    uint8_t *GetOffsetPtr(const void *base, const uint32_t *table, uint32_t idx, bool native = false) const;
    void ModTable(uint32_t *offsets, uint32_t count, int32_t add);
    uint32_t GetHighestValueIdx(const uint32_t *values, uint32_t count, bool native = false);
    const char *FindString(const char *list, const char *str, uint64_t count);
    std::string GetString(const void *base, uint32_t offset, bool native = false) const;
    std::u16string GetString16(const void *base, uint32_t offset, bool native = false) const;
    std::string GetString16AsUtf8(const void *base, uint32_t offset, bool native = false) const;
    uint32_t GetStringOffset(uint32_t start, const std::vector<std::string> &list, const std::string &str);
    char *WriteStringList(char *dst, const std::vector<std::string> &list);

    // Dispatch by file name: ".xml" in any letter case means the XML form.
    bool SmartLoad(const std::string &path, bool show_error = true, bool big_endian = false);
    bool SmartSave(const std::string &path, bool show_error = true, bool build_path = false);
};

#endif
